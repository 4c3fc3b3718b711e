#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""The script a user would write instead of korvane-agent, as bench_agent's yardstick.

Polls each instrument for a live reading once a second (pyserial), publishes the same state
object the agent does on korvane/SITE/NAME/state (paho-mqtt, QoS 1) with the same energy
counters, and posts the same InfluxDB lines once a second (urllib). It keeps nothing on disk.

Usage: python_poller.py MQTT_PORT INFLUX_URL DB SITE PORT...   (instruments named i0, i1, ...)
"""

import datetime
import selectors
import sys
import time
import urllib.parse
import urllib.request

import paho.mqtt.client as mqtt
import serial

LENGTH = 196
# (key, field key, 16 or 32 bits, sign flag offset) in the order of the state object.
FIELDS = [("u1", 4, 16, 0), ("u2", 8, 16, 0), ("u3", 12, 16, 0), ("i1", 16, 16, 0),
          ("i2", 20, 16, 0), ("i3", 24, 16, 0), ("u1u2", 28, 16, 0), ("u2u3", 32, 16, 0),
          ("u3u1", 36, 16, 0), ("i1i2", 40, 16, 0), ("i2i3", 44, 16, 0), ("i3i1", 48, 16, 0),
          ("u1i1", 52, 16, 0), ("u2i2", 56, 16, 0), ("u3i3", 60, 16, 0), ("p1", 64, 32, 186),
          ("p2", 70, 32, 187), ("p3", 76, 32, 188), ("q1", 82, 32, 190), ("q2", 88, 32, 191),
          ("q3", 94, 32, 192), ("s1", 100, 32, 0), ("s2", 106, 32, 0), ("s3", 112, 32, 0),
          ("pt", 165, 32, 189), ("qt", 171, 32, 193), ("st", 177, 32, 0), ("pf1", 118, 16, 0),
          ("pf2", 122, 16, 0), ("pf3", 126, 16, 0), ("pft", 183, 16, 0), ("f", 130, 16, 0),
          ("in", 134, 16, 0), ("u1_angle", 138, 16, 0), ("u2_angle", 142, 16, 0),
          ("u3_angle", 146, 16, 0), ("i1_angle", 150, 16, 0), ("i2_angle", 154, 16, 0),
          ("i3_angle", 158, 16, 0)]
SEQUENCES = {1: '"Positive"', 2: '"Inverse"', 3: '"Static"'}


def crc(data):
    value = 0xFFFF
    for byte in data:
        value ^= byte
        for _ in range(8):
            value = (value >> 1) ^ 0xA001 if value & 1 else value >> 1
    return value


REQUEST = bytes([1, 3, 0, 4, 0, 0])
REQUEST += crc(REQUEST).to_bytes(2, "little")


def number(frame, key, bits, sign):
    """The field's number as the instrument wrote it, or None for over range."""
    at = key - 1
    if bits == 16:
        value, decimals, unit = frame[at] << 8 | frame[at + 1], frame[at + 2], frame[at + 3]
        if decimals > 3 or (4 <= key <= 12 and value > 600 and decimals == 0 and unit == 1) or \
                (16 <= key <= 24 and value > 1050 and decimals == 0 and unit == 3):
            return None
    else:
        value = int.from_bytes(frame[at:at + 4], "big")
        decimals, unit = frame[at + 4], frame[at + 5]
        signed = value - (1 << 32) if value >= 1 << 31 else value
        if decimals > 5 or (64 <= key <= 112 and signed > 20000000 and decimals <= 4):
            return None
    if unit == 2:
        decimals += 3
    text = str(value).rjust(decimals + 1, "0")
    if decimals:
        text = text[:-decimals] + "." + text[-decimals:]
    return "-" + text if unit == 5 or (sign and frame[sign] == 1) else text


def trapezoid(a, b, hours):
    if a >= 0 and b >= 0:
        return (a + b) / 2 * hours, 0.0
    if a <= 0 and b <= 0:
        return 0.0, -(a + b) / 2 * hours
    cross = a / (a - b)
    above = (a * cross if a > 0 else b * (1 - cross)) / 2 * hours
    below = -(a * cross if a < 0 else b * (1 - cross)) / 2 * hours
    return above, below


class Instrument:
    def __init__(self, name, port):
        self.name = name
        self.port = serial.Serial(port, 9600, timeout=0)
        self.buffer = b""
        self.last = None
        self.energy = [0.0, 0.0, 0.0]

    def reading(self, frame, now):
        values = [(key, number(frame, key_at, bits, sign)) for key, key_at, bits, sign in FIELDS]
        pt, qt = float(values[24][1] or 0), float(values[25][1] or 0)
        if self.last and 0 < now - self.last[0] <= 5:
            hours = (now - self.last[0]) / 3600
            imported, exported = trapezoid(self.last[1], pt, hours)
            inductive, capacitive = trapezoid(self.last[2], qt, hours)
            self.energy = [self.energy[0] + imported, self.energy[1] + exported,
                           self.energy[2] + inductive + capacitive]
        self.last = (now, pt, qt)
        stamp = datetime.datetime.fromtimestamp(now).astimezone().isoformat(timespec="milliseconds")
        counters = [("energy_import", self.energy[0]), ("energy_export", self.energy[1]),
                    ("reactive_energy", self.energy[2])]
        state = '{"time":"%s","wiring":"3L-1N"' % stamp
        state += "".join(',"%s":%s' % (key, value or "null") for key, value in values)
        sequences = [("u_sequence", SEQUENCES.get(frame[161])),
                     ("i_sequence", SEQUENCES.get(frame[162]))]
        state += "".join(',"%s":%s' % (key, word or "null") for key, word in sequences)
        state += "".join(',"%s":%.4f' % counter for counter in counters) + "}"
        fields = ",".join("%s=%s" % (key, value) for key, value in values if value)
        fields += "".join(",%s=%s" % (key, word) for key, word in sequences if word)
        fields += "".join(",%s=%.4f" % counter for counter in counters)
        line = "korvane,site=%s,instrument=%s,wiring=3L-1N %s %d" % (
            SITE, self.name, fields, int(now * 1000))
        return state, line


mqtt_port, influx_url, db, SITE = sys.argv[1], sys.argv[2], sys.argv[3], sys.argv[4]
client = mqtt.Client()
client.connect("127.0.0.1", int(mqtt_port))
client.loop_start()
write_url = influx_url + "/write?" + urllib.parse.urlencode({"db": db, "precision": "ms"})
instruments = [Instrument("i%d" % n, port) for n, port in enumerate(sys.argv[5:])]
selector = selectors.DefaultSelector()
for instrument in instruments:
    selector.register(instrument.port, selectors.EVENT_READ, instrument)
lines = []
next_poll = next_post = time.time()
while True:
    now = time.time()
    if now >= next_poll:
        for instrument in instruments:
            instrument.buffer = b""
            instrument.port.write(REQUEST)
        next_poll += 1
    if now >= next_post and lines:
        urllib.request.urlopen(urllib.request.Request(write_url, "\n".join(lines).encode()))
        lines = []
        next_post = now + 1
    for key, _ in selector.select(max(0.0, min(next_poll, next_post) - time.time())):
        instrument = key.data
        instrument.buffer += instrument.port.read(LENGTH)
        frame = instrument.buffer
        if len(frame) >= LENGTH and crc(frame[:LENGTH - 2]) == int.from_bytes(
                frame[LENGTH - 2:LENGTH], "little"):
            state, line = instrument.reading(frame, time.time())
            client.publish("korvane/%s/%s/state" % (SITE, instrument.name), state, qos=1)
            lines.append(line)
            instrument.buffer = b""

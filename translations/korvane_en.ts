<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en">
<context>
    <name>LiveLogItem</name>
    <message numerus="yes">
        <source>%1 holds %n rows of live readings.</source>
        <translation>
            <numerusform>%1 holds %n row of live readings.</numerusform>
            <numerusform>%1 holds %n rows of live readings.</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>WindowStatus</name>
    <message numerus="yes">
        <source>Logging to %1, %n rows</source>
        <translation>
            <numerusform>Logging to %1, %n row</numerusform>
            <numerusform>Logging to %1, %n rows</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%Ln rows → %1</source>
        <translation>
            <numerusform>%Ln row → %1</numerusform>
            <numerusform>%Ln rows → %1</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>, %Ln requests repeated</source>
        <translation>
            <numerusform>, %Ln request repeated</numerusform>
            <numerusform>, %Ln requests repeated</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>WiringCheck</name>
    <message numerus="yes">
        <source>%n more</source>
        <comment>placements</comment>
        <translation>
            <numerusform>%n more</numerusform>
            <numerusform>%n more</numerusform>
        </translation>
    </message>
</context>
</TS>

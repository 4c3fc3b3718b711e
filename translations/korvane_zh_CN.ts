<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_CN">
<context>
    <name>AboutTexts</name>
    <message>
        <source>Project</source>
        <translation>Korvane Plus</translation>
    </message>
    <message>
        <source>Korvane Plus V1.0 <byte value="xd"/>Contact us for more information!<byte value="xd"/>Thank you for using our product.</source>
        <translation>Korvane Plus V1.0 <byte value="xd"/>如需更多信息，请联系我们！<byte value="xd"/>感谢您使用我们的产品。</translation>
    </message>
</context>
<context>
    <name>CommandHints</name>
    <message>
        <source>Read downloads the stored records in the records view: press Data first.</source>
        <translation>读取在记录视图中下载仪器存储的记录：请先按“数据”。</translation>
    </message>
    <message>
        <source>Clear empties the records grid in the records view: press Data first.</source>
        <translation>清除在记录视图中清空记录表格：请先按“数据”。</translation>
    </message>
    <message>
        <source>Read needs the instrument, which has not been found yet: connect it and wait for &quot;Connected&quot;.</source>
        <translation>读取需要仪器，但尚未找到仪器：请连接仪器并等待显示“已连接”。</translation>
    </message>
    <message>
        <source>Live readings start once a wiring is chosen: 3L-1N or 3L.</source>
        <translation>选择接线方式后开始显示实时读数：3L-1N或3L。</translation>
    </message>
</context>
<context>
    <name>DownloadPace</name>
    <message>
        <source>%1 min %2 s left</source>
        <translation>剩余%1分%2秒</translation>
    </message>
    <message>
        <source>%1 s left</source>
        <translation>剩余%1秒</translation>
    </message>
</context>
<context>
    <name>DownloadText</name>
    <message>
        <source>NO %1 Downloading...Please do not close.</source>
        <translation>正在下载第%1条记录……请勿关闭。</translation>
    </message>
    <message>
        <source>1 request repeated.</source>
        <translation>重发了1次请求。</translation>
    </message>
    <message>
        <source>%1 requests repeated.</source>
        <translation>重发了%1次请求。</translation>
    </message>
    <message>
        <source> Record %1 could not be confirmed.</source>
        <translation> 记录%1无法确认。</translation>
    </message>
    <message>
        <source> Records %1 could not be confirmed.</source>
        <translation> 记录%1无法确认。</translation>
    </message>
    <message>
        <source>%1 of %2 records kept.</source>
        <translation>已保留%2条记录中的%1条。</translation>
    </message>
    <message>
        <source>%1 records kept.</source>
        <translation>已保留%1条记录。</translation>
    </message>
    <message>
        <source>record %1: %2 answers, no two agree</source>
        <translation>记录%1：%2次应答，没有两次一致</translation>
    </message>
    <message>
        <source>replies come after %1 ms, later than --retry-after %2</source>
        <translation>应答在%1 ms后才到达，晚于重发等待时间%2 ms</translation>
    </message>
    <message>
        <source>Download successful.</source>
        <translation>下载成功。</translation>
    </message>
    <message>
        <source>Not finished downloading, please download again</source>
        <translation>下载未完成，请重新下载</translation>
    </message>
</context>
<context>
    <name>ExportText</name>
    <message>
        <source>No reading of %1 yet: the instrument has not answered since %1 was chosen.</source>
        <translation>还没有%1的读数：选择%1后仪器尚未应答。</translation>
    </message>
    <message>
        <source>No reading yet: the instrument has not answered.</source>
        <translation>还没有读数：仪器尚未应答。</translation>
    </message>
</context>
<context>
    <name>FolderBox</name>
    <message>
        <source>Korvane Plus</source>
        <translation>Korvane Plus</translation>
    </message>
    <message>
        <source>Open Folder</source>
        <translation>打开文件夹</translation>
    </message>
    <message>
        <source>

No file manager could be started to open the folder. Its path, to copy:
%1</source>
        <translation>

无法启动文件管理器打开该文件夹。其路径如下，可复制：
%1</translation>
    </message>
</context>
<context>
    <name>FormDesign</name>
    <message>
        <source>Read</source>
        <translation>读取</translation>
    </message>
    <message>
        <source>Save</source>
        <translation>保存</translation>
    </message>
    <message>
        <source>Clear</source>
        <translation>清除</translation>
    </message>
    <message>
        <source>Help</source>
        <translation>帮助</translation>
    </message>
    <message>
        <source>Exit</source>
        <translation>退出</translation>
    </message>
    <message>
        <source>Total</source>
        <translation>总数</translation>
    </message>
    <message>
        <source>Mode</source>
        <translation>接线方式</translation>
    </message>
    <message>
        <source>OnLine1</source>
        <translation>实时1</translation>
    </message>
    <message>
        <source>OnLine2</source>
        <translation>实时2</translation>
    </message>
    <message>
        <source>OnLine3</source>
        <translation>实时3</translation>
    </message>
    <message>
        <source>Data</source>
        <translation>数据</translation>
    </message>
    <message>
        <source>Phasor</source>
        <translation>相量</translation>
    </message>
    <message>
        <source>Power</source>
        <translation>功率</translation>
    </message>
    <message>
        <source>Freq:</source>
        <translation>频率:</translation>
    </message>
    <message>
        <source>Voltage/Current</source>
        <translation>电压/电流</translation>
    </message>
    <message>
        <source>Phase</source>
        <translation>相位</translation>
    </message>
</context>
<context>
    <name>FormLogic</name>
    <message>
        <source>the line-to-line voltage between L1 and L2</source>
        <translation>L1与L2之间的线电压</translation>
    </message>
    <message>
        <source>the line-to-line voltage between L3 and L2</source>
        <translation>L3与L2之间的线电压</translation>
    </message>
    <message>
        <source>the line current of L1</source>
        <translation>L1的线电流</translation>
    </message>
    <message>
        <source>the line current of L3</source>
        <translation>L3的线电流</translation>
    </message>
    <message>
        <source>%1: %2</source>
        <translation>%1：%2</translation>
    </message>
    <message>
        <source>Not finished downloading: %1 Continue Read reads on from record %2.</source>
        <translation>下载未完成：%1“继续读取”将从第%2条记录接着读取。</translation>
    </message>
    <message>
        <source>Positive</source>
        <translation>正序</translation>
    </message>
    <message>
        <source>Inverse</source>
        <translation>逆序</translation>
    </message>
    <message>
        <source>Static</source>
        <translation>静止</translation>
    </message>
</context>
<context>
    <name>LiveCsvLog</name>
    <message>
        <source>Cannot add to %1: %2.</source>
        <translation>无法追加到%1：%2。</translation>
    </message>
    <message>
        <source>%1 %2; it was left as it is.</source>
        <translation>%1%2；该文件保持原样。</translation>
    </message>
    <message>
        <source>cannot be read: %1</source>
        <translation>无法读取：%1</translation>
    </message>
    <message>
        <source>is not a regular file</source>
        <translation>不是普通文件</translation>
    </message>
    <message>
        <source>is not a live log of these columns</source>
        <translation>不是这些列的实时记录</translation>
    </message>
    <message>
        <source> Choose another name.</source>
        <translation>请另选一个文件名。</translation>
    </message>
    <message>
        <source>cannot be cut back: %1</source>
        <translation>无法截短：%1</translation>
    </message>
    <message>
        <source>%1: cut off the incomplete line %2 (%3 bytes)</source>
        <translation>%1：已截去不完整的第%2行（%3字节）</translation>
    </message>
    <message>
        <source>The live log is not open.</source>
        <translation>实时记录未打开。</translation>
    </message>
    <message>
        <source>%1 is gone (deleted, moved, or its file system unmounted); the live log stopped.</source>
        <translation>%1已不存在（被删除、移动，或其文件系统已卸载）；实时记录已停止。</translation>
    </message>
    <message>
        <source> The live log stopped after its last complete row.</source>
        <translation>实时记录已在最后一个完整行之后停止。</translation>
    </message>
    <message>
        <source> The live log stopped; its last row is incomplete.</source>
        <translation>实时记录已停止；其最后一行不完整。</translation>
    </message>
</context>
<context>
    <name>LiveLogItem</name>
    <message>
        <source>Write every live reply as a row of a new CSV file.</source>
        <translation>将每个实时应答作为一行写入新的CSV文件。</translation>
    </message>
    <message>
        <source>Log live readings…</source>
        <translation>记录实时读数…</translation>
    </message>
    <message>
        <source>CSV files (*.csv)</source>
        <translation>CSV文件(*.csv)</translation>
    </message>
    <message>
        <source>Logging to %1; choose again to stop.</source>
        <translation>正在记录到%1；再次选择即停止。</translation>
    </message>
    <message numerus="yes">
        <source>%1 holds %n rows of live readings.</source>
        <translation>
            <numerusform>%1中有%n行实时读数。</numerusform>
        </translation>
    </message>
    <message>
        <source>Log live readings</source>
        <translation>记录实时读数</translation>
    </message>
</context>
<context>
    <name>LogReader</name>
    <message>
        <source>%1 holds no readings</source>
        <translation>%1中没有读数</translation>
    </message>
    <message>
        <source>no log given</source>
        <translation>未指定记录文件</translation>
    </message>
    <message>
        <source>%1 is not a live log of korvane (its first line is not the header of time, wiring and the readings)</source>
        <translation>%1不是korvane的实时记录（其第一行不是时间、接线和各读数的表头）</translation>
    </message>
    <message>
        <source>%1, line %2 (longer than any row)</source>
        <translation>%1，第%2行（比任何数据行都长）</translation>
    </message>
    <message>
        <source>%1, line %2 (cut short)</source>
        <translation>%1，第%2行（不完整）</translation>
    </message>
    <message>
        <source>cannot read %1: %2</source>
        <translation>无法读取%1：%2</translation>
    </message>
    <message>
        <source>%1, line %2</source>
        <translation>%1，第%2行</translation>
    </message>
    <message>
        <source>%1 is not a live log of korvane: it is the records table of a download, and the report needs the time of every reading</source>
        <translation>%1不是korvane的实时记录：它是下载的记录表，而报告需要每个读数的时间</translation>
    </message>
    <message>
        <source>%1 is not a live log of korvane: it has a column %2, &quot;%3&quot;, that a live log does not</source>
        <translation>%1不是korvane的实时记录：它有实时记录所没有的第%2列“%3”</translation>
    </message>
    <message>
        <source>%1 is not a live log of korvane: its column %2, &quot;%3&quot;, is missing</source>
        <translation>%1不是korvane的实时记录：缺少第%2列“%3”</translation>
    </message>
    <message>
        <source>%1 is not a live log of korvane: its column %2 is &quot;%3&quot; where a live log has &quot;%4&quot;</source>
        <translation>%1不是korvane的实时记录：其第%2列为“%3”，而实时记录此处应为“%4”</translation>
    </message>
</context>
<context>
    <name>NetTransport</name>
    <message>
        <source>the server did not take up COM-port control (RFC 2217)</source>
        <translation>服务器未接受串口控制（RFC 2217）</translation>
    </message>
    <message>
        <source>connection timed out</source>
        <translation>连接超时</translation>
    </message>
    <message>
        <source>sent more than %1 bytes to one request; cut off</source>
        <translation>对一个请求发送了超过%1字节的数据；已断开</translation>
    </message>
    <message>
        <source>connection refused</source>
        <translation>连接被拒绝</translation>
    </message>
    <message>
        <source>connection closed by the server</source>
        <translation>服务器关闭了连接</translation>
    </message>
    <message>
        <source>host not found</source>
        <translation>找不到主机</translation>
    </message>
    <message>
        <source>no route to host</source>
        <translation>没有到主机的路由</translation>
    </message>
    <message>
        <source>the server offers no COM-port control (RFC 2217); use tcp:// for its raw mode</source>
        <translation>服务器不提供串口控制（RFC 2217）；其原始模式请使用tcp://</translation>
    </message>
</context>
<context>
    <name>NewFile</name>
    <message>
        <source>%1 already exists; it was left as it is.</source>
        <translation>%1已存在；该文件保持原样。</translation>
    </message>
    <message>
        <source>Cannot save %1: the folder %2 does not exist.</source>
        <translation>无法保存%1：文件夹%2不存在。</translation>
    </message>
    <message>
        <source>Cannot save %1: %2 is not a folder.</source>
        <translation>无法保存%1：%2不是文件夹。</translation>
    </message>
    <message>
        <source>Cannot save %1: permission denied in the folder %2.</source>
        <translation>无法保存%1：无权写入文件夹%2。</translation>
    </message>
    <message>
        <source>Cannot save %1: the folder %2 is on a read-only file system.</source>
        <translation>无法保存%1：文件夹%2位于只读文件系统上。</translation>
    </message>
    <message>
        <source>Cannot save %1: no space left on the device (free some space and save again).</source>
        <translation>无法保存%1：设备上没有剩余空间（请释放一些空间后重新保存）。</translation>
    </message>
    <message>
        <source>Cannot save %1: the name is too long.</source>
        <translation>无法保存%1：文件名太长。</translation>
    </message>
    <message>
        <source>Saving %1 was interrupted; nothing was written.</source>
        <translation>保存%1被中断；未写入任何内容。</translation>
    </message>
    <message>
        <source>Cannot save %1: %2.</source>
        <translation>无法保存%1：%2。</translation>
    </message>
    <message>
        <source>Cannot save %1: %2</source>
        <translation>无法保存%1：%2</translation>
    </message>
</context>
<context>
    <name>PhasorWindow</name>
    <message>
        <source>%1 lead</source>
        <translation>%1超前</translation>
    </message>
    <message>
        <source>%1 lag</source>
        <translation>%1滞后</translation>
    </message>
    <message>
        <source>auto</source>
        <translation>自动</translation>
    </message>
    <message>
        <source>Phasor diagram</source>
        <translation>相量图</translation>
    </message>
    <message>
        <source>Voltage: solid line ━━   Current: dashed line ┅┅</source>
        <translation>电压：实线━━，电流：虚线┅┅</translation>
    </message>
    <message>
        <source>lag: an inductive load (motors, transformers); lead: a capacitive one</source>
        <translation>滞后：感性负载（电动机、变压器）；超前：容性负载</translation>
    </message>
    <message>
        <source>Expected power factor:</source>
        <translation>预期功率因数：</translation>
    </message>
    <message>
        <source>&lt;b&gt;Wiring check&lt;/b&gt;</source>
        <translation>&lt;b&gt;接线检查&lt;/b&gt;</translation>
    </message>
    <message>
        <source>Point at a finding or click it to see its arrows in the diagram; an open arrowhead shows where one belongs once the wiring is right.</source>
        <translation>将鼠标指向或点击一条检查结果，即可在相量图中看到它所涉及的箭头；空心箭头表示接线正确时该相量应在的位置。</translation>
    </message>
    <message>
        <source>Waiting for live readings.</source>
        <translation>正在等待实时读数。</translation>
    </message>
    <message>
        <source>No wiring fault found.</source>
        <translation>未发现接线错误。</translation>
    </message>
    <message>
        <source>As of %1:</source>
        <translation>截至%1：</translation>
    </message>
    <message>
        <source>Voltage unbalance u2: %1</source>
        <translation>电压不平衡度u2：%1</translation>
    </message>
    <message>
        <source>Voltage unbalance u2: %1 (EN 50160 limit: %2 %)</source>
        <translation>电压不平衡度u2：%1（EN 50160限值：%2 %）</translation>
    </message>
    <message>
        <source>Voltage unbalance u0: %1</source>
        <translation>电压不平衡度u0：%1</translation>
    </message>
    <message>
        <source>Current unbalance u2: %1</source>
        <translation>电流不平衡度u2：%1</translation>
    </message>
    <message>
        <source>(IEC 61000-4-30: u2 negative / positive sequence, u0 zero / positive sequence)</source>
        <translation>（IEC 61000-4-30：u2为负序分量/正序分量，u0为零序分量/正序分量）</translation>
    </message>
    <message>
        <source>the instrument&apos;s port is lost</source>
        <translation>仪器的端口已断开</translation>
    </message>
    <message>
        <source>the instrument is silent</source>
        <translation>仪器无响应</translation>
    </message>
    <message>
        <source>no live reading for %1 s</source>
        <translation>已%1秒没有实时读数</translation>
    </message>
    <message>
        <source>Stale: %1. The diagram shows the reply of %2 s ago.</source>
        <translation>数据已过时：%1。图中显示的是%2秒前的应答。</translation>
    </message>
</context>
<context>
    <name>PortErrors</name>
    <message>
        <source>%1 is not a serial device</source>
        <translation>%1不是串口设备</translation>
    </message>
    <message>
        <source>permission denied on %1: add your user to the dialout group (sudo usermod -aG dialout $USER) and log in again</source>
        <translation>无权访问%1：请将您的用户加入dialout组（sudo usermod -aG dialout $USER），然后重新登录</translation>
    </message>
    <message>
        <source>%1 is busy: another program is using it or holds its lock; close that program and try again</source>
        <translation>%1被占用：另一个程序正在使用它或持有它的锁；请关闭该程序后重试</translation>
    </message>
    <message>
        <source>cannot open %1: %2</source>
        <translation>无法打开%1：%2</translation>
    </message>
    <message>
        <source>no such port: %1</source>
        <translation>没有这个串口：%1</translation>
    </message>
</context>
<context>
    <name>PortMenu</name>
    <message>
        <source>&amp;Any port</source>
        <translation>任意串口(&amp;A)</translation>
    </message>
    <message>
        <source>&amp;Details…</source>
        <translation>详细信息(&amp;D)…</translation>
    </message>
</context>
<context>
    <name>PortUrl</name>
    <message>
        <source>%1: a port URL carries no user name or password</source>
        <translation>%1：串口URL中不能带用户名或密码</translation>
    </message>
    <message>
        <source>not a port URL: %1 (use tcp://HOST:PORT or rfc2217://HOST:PORT)</source>
        <translation>不是串口URL：%1（请使用tcp://主机:端口或rfc2217://主机:端口）</translation>
    </message>
    <message>
        <source>%1: port %2 is out of range (1..65535)</source>
        <translation>%1：端口%2超出范围（1至65535）</translation>
    </message>
    <message>
        <source>%1: host not found</source>
        <translation>%1：找不到主机</translation>
    </message>
</context>
<context>
    <name>ReadingsCsvReader</name>
    <message>
        <source>cannot read %1: %2</source>
        <translation>无法读取%1：%2</translation>
    </message>
    <message>
        <source>cannot read %1: it is a folder, not a log</source>
        <translation>无法读取%1：它是文件夹，不是记录文件</translation>
    </message>
    <message>
        <source>cannot read %1: it is not a regular file (a device, FIFO or socket); give the log&apos;s file</source>
        <translation>无法读取%1：它不是普通文件（而是设备、FIFO或套接字）；请选择记录文件本身</translation>
    </message>
    <message>
        <source>longer than any row</source>
        <translation>比任何数据行都长</translation>
    </message>
    <message>
        <source>%1 cells, not %2</source>
        <translation>%1个单元格，而不是%2个</translation>
    </message>
    <message>
        <source>no wiring named &apos;%1&apos;</source>
        <translation>没有名为“%1”的接线方式</translation>
    </message>
    <message>
        <source>its first column is &quot;%1&quot;, not time or record</source>
        <translation>其第一列为“%1”，不是time或record</translation>
    </message>
    <message>
        <source>it has a column %1, &quot;%2&quot;, that korvane does not write</source>
        <translation>其第%1列“%2”不是korvane写入的列</translation>
    </message>
    <message>
        <source>its column %1, &quot;%2&quot;, is missing</source>
        <translation>缺少第%1列“%2”</translation>
    </message>
    <message>
        <source>its column %1 is &quot;%2&quot; where korvane writes &quot;%3&quot;</source>
        <translation>其第%1列为“%2”，而korvane写入的是“%3”</translation>
    </message>
    <message>
        <source>%1 is neither a live log nor a records table of korvane (%2)</source>
        <translation>%1既不是korvane的实时记录，也不是其记录表（%2）</translation>
    </message>
    <message>
        <source>&apos;%1&apos; is no reading the instrument sends</source>
        <translation>“%1”不是仪器发送的读数</translation>
    </message>
    <message>
        <source>&apos;%1&apos; is no time</source>
        <translation>“%1”不是时间</translation>
    </message>
    <message>
        <source>&apos;%1&apos; is no record number</source>
        <translation>“%1”不是记录号</translation>
    </message>
</context>
<context>
    <name>ReportPdf</name>
    <message>
        <source>%1 min</source>
        <translation>%1分钟</translation>
    </message>
    <message>
        <source>%1 h %2 min</source>
        <translation>%1小时%2分钟</translation>
    </message>
    <message>
        <source>%1 d %2 h</source>
        <translation>%1天%2小时</translation>
    </message>
    <message>
        <source>%1 — %2 to %3</source>
        <translation>%1 — %2至%3</translation>
    </message>
    <message>
        <source>Page %1 of %2</source>
        <translation>第%1页，共%2页</translation>
    </message>
    <message>
        <source>local time (UTC%1)</source>
        <translation>本地时间（UTC%1）</translation>
    </message>
    <message>
        <source>10-minute voltages against the limits</source>
        <translation>10分钟电压值与限值对比</translation>
    </message>
    <message>
        <source>% of valid intervals</source>
        <translation>占有效区间的%</translation>
    </message>
    <message>
        <source>no data</source>
        <translation>无数据</translation>
    </message>
    <message>
        <source>pass</source>
        <translation>合格</translation>
    </message>
    <message>
        <source>FAIL</source>
        <translation>不合格</translation>
    </message>
    <message>
        <source>%1: %2 (the sequence is inverse in %3 of %4 readings, which are left out).</source>
        <translation>%1：%2（%4个读数中有%3个相序为逆序，已剔除）。</translation>
    </message>
    <message>
        <source>Voltage %1 (V)</source>
        <translation>电压%1（V）</translation>
    </message>
    <message>
        <source>Frequency (Hz, 10 s)</source>
        <translation>频率（Hz，10秒）</translation>
    </message>
    <message>
        <source>Voltage unbalance u2 (%)</source>
        <translation>电压不平衡度u2（%）</translation>
    </message>
    <message>
        <source>Site report: EN 50160 assessment, loads and energy</source>
        <translation>现场报告：EN 50160评估、负载与电能</translation>
    </message>
    <message>
        <source>Site</source>
        <translation>现场</translation>
    </message>
    <message>
        <source>Instrument</source>
        <translation>仪器</translation>
    </message>
    <message>
        <source>Operator</source>
        <translation>测量人员</translation>
    </message>
    <message>
        <source>Period</source>
        <translation>时段</translation>
    </message>
    <message>
        <source>%1 to %2</source>
        <translation>%1至%2</translation>
    </message>
    <message>
        <source>Readings</source>
        <translation>读数</translation>
    </message>
    <message>
        <source>Duration</source>
        <translation>时长</translation>
    </message>
    <message>
        <source>Wiring</source>
        <translation>接线</translation>
    </message>
    <message>
        <source>%1, nominal %2 V %3, %4 Hz</source>
        <translation>%1，标称电压%2 V（%3），%4 Hz</translation>
    </message>
    <message>
        <source>line to line</source>
        <translation>线电压</translation>
    </message>
    <message>
        <source>phase to neutral</source>
        <translation>相电压</translation>
    </message>
    <message>
        <source>Samples</source>
        <translation>采样</translation>
    </message>
    <message>
        <source>%1, every %2 s (the median spacing of the rows)</source>
        <translation>%1个，每%2秒一次（各行间隔的中位数）</translation>
    </message>
    <message>
        <source>Gaps</source>
        <translation>间断</translation>
    </message>
    <message>
        <source>%1 (spacings over twice the sampling interval), %2 without samples</source>
        <translation>%1处（间隔超过采样间隔的两倍），共%2无采样</translation>
    </message>
    <message>
        <source>10-minute intervals</source>
        <translation>10分钟区间</translation>
    </message>
    <message>
        <source>%1 valid, %2 invalid (under half their samples; never filled in)</source>
        <translation>有效%1个，无效%2个（采样不足一半；从不补填）</translation>
    </message>
    <message>
        <source>Empty cells (OL)</source>
        <translation>空单元格（OL）</translation>
    </message>
    <message>
        <source>Other wiring</source>
        <translation>其他接线</translation>
    </message>
    <message>
        <source>%1 rows of another wiring left out</source>
        <translation>已剔除%1行其他接线的数据</translation>
    </message>
    <message>
        <source>the logs change wiring: a section per wiring follows</source>
        <translation>记录中接线有变化：以下按接线分节</translation>
    </message>
    <message>
        <source>Rows passed over</source>
        <translation>跳过的行</translation>
    </message>
    <message>
        <source>%1 not later than the row before, %2 unreadable</source>
        <translation>%1行时间不晚于上一行，%2行无法读取</translation>
    </message>
    <message>
        <source>Logs</source>
        <translation>记录文件</translation>
    </message>
    <message>
        <source>EN 50160 at a glance</source>
        <translation>EN 50160概览</translation>
    </message>
    <message>
        <source>Flicker, harmonics, dips: %1 (the readings beyond ±10 % are listed as events).</source>
        <translation>闪变、谐波、电压暂降：%1（超出±10 %的读数列为事件）。</translation>
    </message>
    <message>
        <source>EN 50160 (low voltage)</source>
        <translation>EN 50160（低压）</translation>
    </message>
    <message>
        <source>Voltage and unbalance from 10-minute values, frequency from 10-second values; each week of the period is judged on its own. N: valid intervals, N1: outside the 95 % band (99.5 % for the frequency), N2: outside the 100 % band.</source>
        <translation>电压和不平衡度依据10分钟值，频率依据10秒值；时段内每周单独评判。N：有效区间数，N1：超出95 %限值带（频率为99.5 %）的区间数，N2：超出100 %限值带的区间数。</translation>
    </message>
    <message>
        <source>Parameter</source>
        <translation>参数</translation>
    </message>
    <message>
        <source>Limits</source>
        <translation>限值</translation>
    </message>
    <message>
        <source>Result</source>
        <translation>结果</translation>
    </message>
    <message>
        <source>Worst</source>
        <translation>最差值</translation>
    </message>
    <message>
        <source>When</source>
        <translation>时间</translation>
    </message>
    <message>
        <source>week %1</source>
        <translation>第%1周</translation>
    </message>
    <message>
        <source>Flicker</source>
        <translation>闪变</translation>
    </message>
    <message>
        <source>Harmonics</source>
        <translation>谐波</translation>
    </message>
    <message>
        <source>Dips</source>
        <translation>电压暂降</translation>
    </message>
    <message>
        <source>Voltage unbalance u2</source>
        <translation>电压不平衡度u2</translation>
    </message>
    <message>
        <source>Statistics of the 10-minute values</source>
        <translation>10分钟值统计</translation>
    </message>
    <message>
        <source>Quantity</source>
        <translation>物理量</translation>
    </message>
    <message>
        <source>Intervals</source>
        <translation>区间数</translation>
    </message>
    <message>
        <source>Min</source>
        <translation>最小值</translation>
    </message>
    <message>
        <source>Mean</source>
        <translation>平均值</translation>
    </message>
    <message>
        <source>Max</source>
        <translation>最大值</translation>
    </message>
    <message>
        <source>95th percentile</source>
        <translation>95 %分位数</translation>
    </message>
    <message>
        <source> from the phasors</source>
        <translation>（由相量计算）</translation>
    </message>
    <message>
        <source>Energy over the valid time</source>
        <translation>有效时间内的电能</translation>
    </message>
    <message>
        <source>Total</source>
        <translation>合计</translation>
    </message>
    <message>
        <source>Peak 10-minute demand: %1 kW, in the interval from %2.</source>
        <translation>10分钟最大需量：%1 kW，出现在自%2起的区间。</translation>
    </message>
    <message>
        <source>Peak 10-minute demand: no valid interval.</source>
        <translation>10分钟最大需量：无有效区间。</translation>
    </message>
    <message>
        <source>Current unbalance u2: mean %1 %, 95th percentile %2 %, max %3 %.</source>
        <translation>电流不平衡度u2：平均%1 %，95 %分位数%2 %，最大%3 %。</translation>
    </message>
    <message>
        <source>Current unbalance u2</source>
        <translation>电流不平衡度u2</translation>
    </message>
    <message>
        <source>Voltage events</source>
        <translation>电压事件</translation>
    </message>
    <message>
        <source>Deviation from the nominal voltage that 95 % of the 10-minute values stay within: %1.</source>
        <translation>95 %的10分钟值相对标称电压的偏差范围：%1。</translation>
    </message>
    <message>
        <source>No reading beyond ±10 % of the nominal voltage.</source>
        <translation>没有超出标称电压±10 %的读数。</translation>
    </message>
    <message>
        <source>Start</source>
        <translation>开始</translation>
    </message>
    <message>
        <source>End</source>
        <translation>结束</translation>
    </message>
    <message>
        <source>Phase</source>
        <translation>相</translation>
    </message>
    <message>
        <source>Event</source>
        <translation>事件</translation>
    </message>
    <message>
        <source>Extreme (V)</source>
        <translation>极值（V）</translation>
    </message>
    <message>
        <source>(more events in the JSON)</source>
        <translation>（更多事件见JSON文件）</translation>
    </message>
    <message>
        <source>swell</source>
        <translation>暂升</translation>
    </message>
    <message>
        <source>dip</source>
        <translation>暂降</translation>
    </message>
    <message>
        <source>%1 more events not listed.</source>
        <translation>另有%1个事件未列出。</translation>
    </message>
    <message>
        <source>Wiring check</source>
        <translation>接线检查</translation>
    </message>
    <message>
        <source>    %1 rows, first %2, last %3</source>
        <translation>    共%1行，首次%2，最后%3</translation>
    </message>
    <message>
        <source>(more findings in the JSON)</source>
        <translation>（更多检查结果见JSON文件）</translation>
    </message>
    <message>
        <source>Voltage, 10-minute min, mean and max</source>
        <translation>电压：10分钟最小值、平均值和最大值</translation>
    </message>
    <message>
        <source>Current</source>
        <translation>电流</translation>
    </message>
    <message>
        <source>Frequency</source>
        <translation>频率</translation>
    </message>
    <message>
        <source>Active power</source>
        <translation>有功功率</translation>
    </message>
    <message>
        <source>Power factor</source>
        <translation>功率因数</translation>
    </message>
    <message>
        <source>%1 (values beyond the axis drawn on its edge)</source>
        <translation>%1（超出坐标轴的值画在其边缘）</translation>
    </message>
    <message>
        <source>%1 valid, %2 invalid (under half their samples; never filled in), %3 with rows of the other wiring only</source>
        <translation>有效%1个，无效%2个（采样不足一半；从不补填），%3个仅有另一种接线的行</translation>
    </message>
    <message>
        <source>1 row of another wiring left out</source>
        <translation>已剔除1行其他接线的数据</translation>
    </message>
    <message>
        <source>Deviation (% of Un)</source>
        <translation>偏差（Un的%）</translation>
    </message>
    <message>
        <source>* Until the readings stop (a gap, a change of wiring or the end of the log): the true end is unknown.</source>
        <translation>*至读数中断为止（数据间隙、接线改变或记录结束）：实际结束时间未知。</translation>
    </message>
    <message>
        <source>1 more event not listed.</source>
        <translation>另有1个事件未列出。</translation>
    </message>
    <message>
        <source>Checked with the checks of korvane-cli check --log, though not on every row as that does: on one row in %1, on the rows where the readings change shape (a reading comes or goes, a sequence turns) and on every row between two checked rows that disagree, these at most one row in %2. The other rows read as the checked row before them, so a finding that comes and goes between two checked rows that agree is missed, and on a load that moves faster its rows are counted from the checked ones. Each finding with when it first and last appeared.</source>
        <translation>按与命令行日志检查相同的检查项目检查，但不像它那样检查每一行：每%1行检查一行；读数形态改变的行（某个读数出现或消失、相序翻转）以及两个结论不同的已检查行之间的每一行也检查，这两类至多每%2行一行。其余各行按其前面的已检查行计，因此在两个结论相同的已检查行之间出现又消失的检查结果会被漏掉；负载变化更快时，其行数按已检查行推算。每条检查结果附有首次和最后出现的时间。</translation>
    </message>
    <message>
        <source>    1 row, at %1</source>
        <translation>    共1行，于%1</translation>
    </message>
</context>
<context>
    <name>ReportText</name>
    <message>
        <source>Indicative assessment: aggregated from readings polled every %1 s; not an IEC 61000-4-30 class A or S measurement</source>
        <translation>参考性评估：由每%1秒轮询一次的读数汇总而成；并非IEC 61000-4-30 A级或S级测量</translation>
    </message>
    <message>
        <source>As seen in the log&apos;s readings, one every %1 s: what they show beyond ±10 % of the nominal voltage, not a class A dip or swell assessment (a dip shorter than the spacing of the readings can be missed).</source>
        <translation>依据记录中每%1秒一次的读数：列出其中超出标称电压±10 %的部分，并非A级的电压暂降或暂升评估（短于读数间隔的暂降可能被遗漏）。</translation>
    </message>
    <message>
        <source>not assessed</source>
        <translation>未评估</translation>
    </message>
    <message>
        <source>not checked</source>
        <translation>未检查</translation>
    </message>
    <message>
        <source>No wiring fault found.</source>
        <translation>未发现接线错误。</translation>
    </message>
    <message>
        <source>The log is shorter than a week: it is assessed over what it holds.</source>
        <translation>记录不足一周：按其包含的数据进行评估。</translation>
    </message>
    <message>
        <source>Site report…</source>
        <translation>现场报告…</translation>
    </message>
</context>
<context>
    <name>SaveFeedback</name>
    <message>
        <source>The workbook was saved as
%1

No spreadsheet program could be started to show it.</source>
        <translation>工作簿已保存为
%1

无法启动电子表格程序来显示它。</translation>
    </message>
    <message>
        <source>Saving the records: %p%</source>
        <translation>正在保存记录：%p%</translation>
    </message>
</context>
<context>
    <name>SessionText</name>
    <message>
        <source> Com Status </source>
        <translation> 串口状态 </translation>
    </message>
    <message>
        <source> Connected</source>
        <translation> 已连接</translation>
    </message>
    <message>
        <source> Unconnect</source>
        <translation> 未连接</translation>
    </message>
    <message>
        <source>no reply from %1 since %2</source>
        <translation>%1自%2起无应答</translation>
    </message>
    <message>
        <source>%1 was lost at %2</source>
        <translation>%1于%2断开</translation>
    </message>
    <message>
        <source>No instrument has answered yet: the ports are probed in turn.</source>
        <translation>尚无仪器应答：正在依次探测各串口。</translation>
    </message>
    <message>
        <source>The instrument has not answered since %1: the readings shown are stale.</source>
        <translation>仪器自%1起无应答：显示的读数已过时。</translation>
    </message>
    <message>
        <source>%1 was lost at %2: the readings shown are stale.</source>
        <translation>%1于%2断开：显示的读数已过时。</translation>
    </message>
    <message>
        <source>no reply from %1 since %2: check the cable and that the instrument is on</source>
        <translation>%1自%2起无应答：请检查电缆，并确认仪器已开机</translation>
    </message>
    <message>
        <source>no answer on %1: check the cable and that the instrument is on</source>
        <translation>%1上无应答：请检查电缆，并确认仪器已开机</translation>
    </message>
    <message>
        <source>no such port: %1</source>
        <translation>没有此串口：%1</translation>
    </message>
    <message>
        <source>no instrument answers: check the cable and that the instrument is on</source>
        <translation>没有仪器应答：请检查电缆，并确认仪器已开机</translation>
    </message>
</context>
<context>
    <name>SiteReport</name>
    <message>
        <source>the logs hold no readings in the period asked for</source>
        <translation>记录中没有所请求时段内的读数</translation>
    </message>
    <message>
        <source>the logs hold a single reading; a report needs at least two</source>
        <translation>记录中只有一个读数；报告至少需要两个</translation>
    </message>
    <message>
        <source>the logs hold no %1 readings (--wiring)</source>
        <translation>记录中没有%1接线方式的读数</translation>
    </message>
    <message>
        <source>; the logs run from %1 to %2 (for example --from %3)</source>
        <translation>；记录的时间范围为%1至%2（例如从%3开始）</translation>
    </message>
    <message>
        <source>%1 wiring: %2</source>
        <translation>%1接线：%2</translation>
    </message>
    <message>
        <source>no wiring of the logs holds readings enough for a report</source>
        <translation>记录中没有任何一种接线的读数足以生成报告</translation>
    </message>
    <message>
        <source>the logs change wiring: the report has a section per wiring (--wiring keeps one)</source>
        <translation>记录中接线方式有变化：报告按接线方式分节</translation>
    </message>
    <message>
        <source>left out %1 row(s) of another wiring</source>
        <translation>已剔除%1行其他接线的数据</translation>
    </message>
    <message>
        <source>passed over %1 line(s) that are no row of a live log, the first %2</source>
        <translation>跳过了%1行不属于实时记录的内容，第一处在%2</translation>
    </message>
    <message>
        <source>passed over %1 row(s) not later than the row before (logs that overlap)</source>
        <translation>跳过了%1行时间不晚于上一行的数据（记录有重叠）</translation>
    </message>
    <message>
        <source>%1 happens twice on the log&apos;s clock (it goes back from UTC%2 to UTC%3): at %4 and at %5; give the one meant with its offset, for example --%6 %4</source>
        <translation>%1在记录的时钟上出现两次（时钟从UTC%2调回UTC%3）：%4和%5；请给出所指的那一个及其时区偏移，例如--%6 %4</translation>
    </message>
    <message>
        <source>%1 never happens on the log&apos;s clock (it goes forward from UTC%2 to UTC%3 at %4); give a time with its offset, for example --%5 %4</source>
        <translation>%1在记录的时钟上不存在（时钟于%4从UTC%2调快到UTC%3）；请给出带时区偏移的时间，例如--%5 %4</translation>
    </message>
</context>
<context>
    <name>SiteReportDialog</name>
    <message>
        <source>Site report</source>
        <translation>现场报告</translation>
    </message>
    <message>
        <source>230 in 3L-1N, 400 in 3L</source>
        <translation>3L-1N为230，3L为400</translation>
    </message>
    <message>
        <source>Phase to neutral in 3L-1N, line to line in 3L; empty for the wiring&apos;s usual voltage.</source>
        <translation>3L-1N为相电压，3L为线电压；留空则采用该接线的常用电压。</translation>
    </message>
    <message>
        <source>%1 Hz</source>
        <translation>%1 Hz</translation>
    </message>
    <message>
        <source>name or address, for the cover</source>
        <translation>名称或地址，用于封面</translation>
    </message>
    <message>
        <source>model and serial number</source>
        <translation>型号和序列号</translation>
    </message>
    <message>
        <source>who measured</source>
        <translation>测量人员</translation>
    </message>
    <message>
        <source>&amp;Title:</source>
        <translation>标题(&amp;T)：</translation>
    </message>
    <message>
        <source>&amp;Nominal voltage (V):</source>
        <translation>标称电压（V）(&amp;N)：</translation>
    </message>
    <message>
        <source>Nominal &amp;frequency:</source>
        <translation>标称频率(&amp;F)：</translation>
    </message>
    <message>
        <source>&amp;Site:</source>
        <translation>现场(&amp;S)：</translation>
    </message>
    <message>
        <source>&amp;Instrument:</source>
        <translation>仪器(&amp;I)：</translation>
    </message>
    <message>
        <source>&amp;Measured by:</source>
        <translation>测量人员(&amp;M)：</translation>
    </message>
    <message>
        <source>The nominal voltage is a number from %1 to %2 V, or empty for the wiring&apos;s usual voltage.</source>
        <translation>标称电压应为%1至%2 V之间的数值，或留空以采用该接线的常用电压。</translation>
    </message>
</context>
<context>
    <name>SiteReportItem</name>
    <message>
        <source>An indicative EN 50160 assessment of live logs, with loads, energy and the wiring check, as a PDF.</source>
        <translation>对实时记录进行参考性的EN 50160评估，包括负载、电能和接线检查，生成PDF文件。</translation>
    </message>
    <message>
        <source>Live logs (*.csv)</source>
        <translation>实时记录(*.csv)</translation>
    </message>
    <message>
        <source>No site report: %1.</source>
        <translation>未生成现场报告：%1。</translation>
    </message>
    <message>
        <source>The site report is saved as %1.</source>
        <translation>现场报告已保存为%1。</translation>
    </message>
    <message>
        <source>No program to show PDF files could be started.</source>
        <translation>无法启动可显示PDF文件的程序。</translation>
    </message>
    <message>
        <source>Site report: the live logs to read</source>
        <translation>现场报告：选择要读取的实时记录</translation>
    </message>
</context>
<context>
    <name>TForm1</name>
    <message>
        <source>Korvane Plus</source>
        <translation>Korvane Plus</translation>
    </message>
    <message>
        <source>Save As</source>
        <translation>另存为</translation>
    </message>
    <message>
        <source>Excel workbooks (*.xlsx)</source>
        <translation>Excel工作簿(*.xlsx)</translation>
    </message>
    <message>
        <source>&amp;Port</source>
        <translation>串口(&amp;P)</translation>
    </message>
    <message>
        <source>&amp;File</source>
        <translation>文件(&amp;F)</translation>
    </message>
    <message>
        <source>&amp;Read</source>
        <translation>读取(&amp;R)</translation>
    </message>
    <message>
        <source>Co&amp;ntinue Read</source>
        <translation>继续读取(&amp;N)</translation>
    </message>
    <message>
        <source>Read on from the first record not kept, after a Read that a lost port or an unconfirmed record ended.</source>
        <translation>在读取因串口断开或记录无法确认而中止后，从第一条未保留的记录继续读取。</translation>
    </message>
    <message>
        <source>&amp;Save</source>
        <translation>保存(&amp;S)</translation>
    </message>
    <message>
        <source>Save &amp;As…</source>
        <translation>另存为(&amp;A)…</translation>
    </message>
    <message>
        <source>&amp;Clear</source>
        <translation>清除(&amp;C)</translation>
    </message>
    <message>
        <source>E&amp;xit</source>
        <translation>退出(&amp;X)</translation>
    </message>
    <message>
        <source>&amp;View</source>
        <translation>查看(&amp;V)</translation>
    </message>
    <message>
        <source>&amp;Help</source>
        <translation>帮助(&amp;H)</translation>
    </message>
    <message>
        <source>&amp;First steps</source>
        <translation>入门(&amp;F)</translation>
    </message>
    <message>
        <source>&amp;Manual</source>
        <translation>手册(&amp;M)</translation>
    </message>
    <message>
        <source>&amp;AboutSoftWare</source>
        <translation>关于软件(&amp;A)</translation>
    </message>
    <message>
        <source>A Read is running: quitting ends it, and the records read so far are not saved. Quit all the same?</source>
        <translation>正在读取：退出将中止读取，已读取的记录不会保存。仍然退出吗？</translation>
    </message>
    <message>
        <source>The records read have not been saved. Quit without saving them?</source>
        <translation>已读取的记录尚未保存。不保存就退出吗？</translation>
    </message>
    <message>
        <source>A Read is running: showing the live readings ends it, keeping the records read so far. Show them all the same?</source>
        <translation>正在读取：显示实时读数将中止读取，并保留已读取的记录。仍然显示吗？</translation>
    </message>
    <message>
        <source>No records to save</source>
        <translation>没有可保存的记录</translation>
    </message>
    <message>
        <source>Read cancelled: %1 of %2 records kept.</source>
        <translation>读取已取消：已保留%2条记录中的%1条。</translation>
    </message>
    <message>
        <source>First steps

1. Plug the instrument&apos;s cable in and switch the instrument on: the link box says &quot;Connected&quot;, and the status bar names the port.
2. Pick the wiring, 3L-1N or 3L (Ctrl+1, Ctrl+2): the live readings follow.
3. Data (Alt+4) shows the records view; Read downloads the stored records.
4. Save writes them to a workbook; Save As lets you choose where.
5. File &gt; Site report writes a PDF report of the readings.</source>
        <translation>入门

1.插好仪器的电缆并打开仪器：连接状态框显示“已连接”，状态栏显示所用的串口。
2.选择接线方式3L-1N或3L（Ctrl+1、Ctrl+2）：随后显示实时读数。
3. “数据”（Alt+4）显示记录视图；“读取”下载仪器存储的记录。
4. “保存”将记录写入工作簿；“另存为”可选择保存位置。
5. “文件&gt;现场报告”将读数写成PDF报告。</translation>
    </message>
    <message>
        <source>The manual is %1: no program could be started to show it.</source>
        <translation>手册位于%1：无法启动程序来显示它。</translation>
    </message>
    <message>
        <source>The manual is the README of Korvane Plus, installed as %1 with the package.</source>
        <translation>手册即Korvane Plus的README，随软件包安装为%1。</translation>
    </message>
    <message>
        <source>Open the &amp;manual</source>
        <translation>打开手册(&amp;M)</translation>
    </message>
</context>
<context>
    <name>TrendGroup</name>
    <message>
        <source>Voltages (V)</source>
        <translation>电压（V）</translation>
    </message>
    <message>
        <source>Currents (A)</source>
        <translation>电流（A）</translation>
    </message>
    <message>
        <source>Active power (kW)</source>
        <translation>有功功率（kW）</translation>
    </message>
    <message>
        <source>Reactive power (kvar)</source>
        <translation>无功功率（kvar）</translation>
    </message>
    <message>
        <source>Apparent power (kVA)</source>
        <translation>视在功率（kVA）</translation>
    </message>
    <message>
        <source>Power factors</source>
        <translation>功率因数</translation>
    </message>
    <message>
        <source>Frequency (Hz)</source>
        <translation>频率（Hz）</translation>
    </message>
</context>
<context>
    <name>TrendsPlot</name>
    <message>
        <source>%1 to %2</source>
        <translation>%1至%2</translation>
    </message>
</context>
<context>
    <name>TrendsWindow</name>
    <message>
        <source>Trends</source>
        <translation>趋势</translation>
    </message>
    <message>
        <source>Pause</source>
        <translation>暂停</translation>
    </message>
    <message>
        <source>Reset zoom</source>
        <translation>重置缩放</translation>
    </message>
    <message>
        <source>Save as PNG…</source>
        <translation>另存为PNG…</translation>
    </message>
    <message>
        <source>Drag across the chart to zoom in; this shows all again.</source>
        <translation>在图表上拖动可放大；此按钮恢复显示全部。</translation>
    </message>
    <message>
        <source>Save the chart</source>
        <translation>保存图表</translation>
    </message>
    <message>
        <source>PNG images (*.png)</source>
        <translation>PNG图像(*.png)</translation>
    </message>
    <message>
        <source>The chart was saved as
%1</source>
        <translation>图表已保存为
%1</translation>
    </message>
    <message>
        <source>Resume</source>
        <translation>继续</translation>
    </message>
    <message>
        <source>Cannot make a picture of the chart.</source>
        <translation>无法生成图表图片。</translation>
    </message>
</context>
<context>
    <name>WindowStatus</name>
    <message>
        <source>%v of %m</source>
        <translation>%v / %m</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>取消</translation>
    </message>
    <message>
        <source>Continue Read</source>
        <translation>继续读取</translation>
    </message>
    <message>
        <source>The instrument&apos;s records changed since that Read: all of them are read again.</source>
        <translation>自上次读取以来仪器中的记录已改变：全部重新读取。</translation>
    </message>
    <message>
        <source>Only %1 is probed: %2</source>
        <translation>只探测%1：%2</translation>
    </message>
    <message numerus="yes">
        <source>Logging to %1, %n rows</source>
        <translation>
            <numerusform>正在记录到%1，%n行</numerusform>
        </translation>
    </message>
    <message>
        <source>(paused: the live readings stop in the records view)</source>
        <translation>（已暂停：在记录视图中实时读数停止）</translation>
    </message>
    <message>
        <source>%v of %m, %1</source>
        <translation>%v / %m，%1</translation>
    </message>
    <message numerus="yes">
        <source>%Ln rows → %1</source>
        <translation>
            <numerusform>%Ln行→%1</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>, %Ln requests repeated</source>
        <translation>
            <numerusform>，重发了%Ln次请求</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>WiringCheck</name>
    <message>
        <source>, </source>
        <translation>、</translation>
    </message>
    <message>
        <source> and </source>
        <translation> 和 </translation>
    </message>
    <message>
        <source>unity power factor</source>
        <translation>功率因数为1的负载</translation>
    </message>
    <message>
        <source>a load lagging %1° (power factor %2)</source>
        <translation>滞后%1°的负载（功率因数%2）</translation>
    </message>
    <message>
        <source>a load leading %1° (power factor %2)</source>
        <translation>超前%1°的负载（功率因数%2）</translation>
    </message>
    <message>
        <source>likely </source>
        <extracomment>Put before &quot;faces the wrong way&quot;, &quot;sits on the conductor&quot;, &quot;one place round&quot;.</extracomment>
        <translation>可能</translation>
    </message>
    <message>
        <source> The clamps are checked once the voltage leads are right.</source>
        <translation>电压测试线接对后再检查电流钳。</translation>
    </message>
    <message>
        <source>No voltage on any lead: check the voltage leads and their fuses.</source>
        <translation>所有测试线上均无电压：请检查电压测试线及其保险丝。</translation>
    </message>
    <message>
        <source>U%1 is missing (below 20 % of the largest voltage): check its lead and fuse.</source>
        <translation>U%1缺失（低于最大电压的20 %）：请检查其测试线和保险丝。</translation>
    </message>
    <message>
        <source> The other clamps are judged against their own voltages; clamp I%1 once its lead is right.</source>
        <translation>其他电流钳按各自的电压判断；电流钳I%1待其测试线接对后再判断。</translation>
    </message>
    <message>
        <source>%1 are on the same phase: one of their leads sits on another phase&apos;s conductor.</source>
        <translation>%1在同一相上：其中一根测试线接在了另一相的导线上。</translation>
    </message>
    <message>
        <source>The U%1 lead and the N lead are swapped (the other two voltages are 60° apart).</source>
        <translation>U%1测试线与N测试线接反（另外两个电压相差60°）。</translation>
    </message>
    <message>
        <source>U1 and U3 are opposite: the common lead of phase 2 is open.</source>
        <translation>U1与U3反相：第2相的公共测试线断开。</translation>
    </message>
    <message>
        <source>The voltage sequence is inverse: swap two voltage leads.</source>
        <translation>电压相序为逆序：请对调两根电压测试线。</translation>
    </message>
    <message>
        <source>Clamp I%1 %2faces the wrong way, or phase %1 feeds power back.</source>
        <translation>电流钳I%1 %2方向接反，或第%1相向电网反送功率。</translation>
    </message>
    <message>
        <source>Clamp I%1 %2sits on the conductor of phase %3%4.</source>
        <translation>电流钳I%1 %2夹在第%3相的导线上%4。</translation>
    </message>
    <message>
        <source> and faces the wrong way</source>
        <translation>，且方向接反</translation>
    </message>
    <message>
        <source>The clamps are %1one place round and face the wrong way (I1 on the conductor of phase %2), or the voltage leads are one place round and the clamps face the wrong way.</source>
        <translation>电流钳%1依次错位一相且方向接反（I1夹在第%2相的导线上），或电压测试线依次错位一相且电流钳方向接反。</translation>
    </message>
    <message>
        <source>The clamps are %1one place round (I1 on the conductor of phase %2), or the voltage leads are.</source>
        <translation>电流钳%1依次错位一相（I1夹在第%2相的导线上），或电压测试线依次错位一相。</translation>
    </message>
    <message>
        <source>The total active power PT is negative: the site feeds power back, or clamps face the wrong way.</source>
        <translation>总有功功率PT为负：现场在向电网反送功率，或有电流钳方向接反。</translation>
    </message>
    <message>
        <source>All phases feed power back, or all clamps face the wrong way.</source>
        <translation>所有相都在向电网反送功率，或所有电流钳方向接反。</translation>
    </message>
    <message>
        <source>P%1 is negative: phase %1 feeds power back, or clamp I%1 faces the wrong way.</source>
        <translation>P%1为负：第%1相向电网反送功率，或电流钳I%1方向接反。</translation>
    </message>
    <message>
        <source>I%1 is too small to place (below 10 % of the largest current)%2.</source>
        <translation>I%1太小，无法判断位置（低于最大电流的10 %）%2。</translation>
    </message>
    <message>
        <source>; P%1 is negative, so its clamp may face the wrong way</source>
        <translation>；P%1为负，其电流钳可能方向接反</translation>
    </message>
    <message>
        <source>The total load angle is %1° (power factor %2), beyond 45°: check the clamps.</source>
        <translation>总负载角为%1°（功率因数%2），超过45°：请检查电流钳。</translation>
    </message>
    <message>
        <source>All currents lag their voltages by %1°: a load at power factor %2; the clamps are judged against it.</source>
        <translation>所有电流均滞后其电压%1°：负载功率因数为%2；电流钳按此判断。</translation>
    </message>
    <message>
        <source>All currents lead their voltages by %1°: a load at power factor %2; the clamps are judged against it.</source>
        <translation>所有电流均超前其电压%1°：负载功率因数为%2；电流钳按此判断。</translation>
    </message>
    <message>
        <source>The current sequence is inverse but the voltage sequence is positive: two current clamps are swapped.</source>
        <translation>电流相序为逆序而电压相序为正序：有两个电流钳接反了位置。</translation>
    </message>
    <message>
        <source>The clamps cannot be placed from this reading: no placement puts every phase&apos;s load within 45° (power factor above 0.71). Look at the clamps, or check again under a steadier load.</source>
        <translation>无法根据此读数判断电流钳位置：没有任何位置能使各相负载角都在45°以内（功率因数高于0.71）。请查看电流钳，或在负载较稳定时再次检查。</translation>
    </message>
    <message>
        <source>not meaningful until the sequence is corrected</source>
        <translation>相序纠正前无意义</translation>
    </message>
    <message>
        <source>%1: %2</source>
        <extracomment>%1: a load (&quot;a load lagging 20 degrees (power factor 0.94)&quot;), %2: the clamps placed so, such as &quot;I1 on phase 2; I3 turned round&quot;.</extracomment>
        <translation>%1下：%2</translation>
    </message>
    <message>
        <source>I%1 turned round</source>
        <translation>I%1方向接反</translation>
    </message>
    <message>
        <source>I%1 on phase %2, turned round</source>
        <translation>I%1夹在第%2相上，方向接反</translation>
    </message>
    <message>
        <source>I%1 on phase %2</source>
        <translation>I%1夹在第%2相上</translation>
    </message>
    <message>
        <source>all clamps one place round and turned (I1 on phase %1)</source>
        <translation>所有电流钳依次错位一相且方向接反（I1夹在第%1相上）</translation>
    </message>
    <message>
        <source>all clamps one place round (I1 on phase %1)</source>
        <translation>所有电流钳依次错位一相（I1夹在第%1相上）</translation>
    </message>
    <message>
        <source>all clamps turned round</source>
        <translation>所有电流钳方向接反</translation>
    </message>
    <message>
        <source>correct wiring, a phase with a load of its own</source>
        <translation>接线正确，某一相带有单独的负载</translation>
    </message>
    <message>
        <source>; </source>
        <translation>；</translation>
    </message>
    <message numerus="yes">
        <source>%n more</source>
        <comment>placements</comment>
        <translation>
            <numerusform>另外%n种</numerusform>
        </translation>
    </message>
    <message>
        <source>To tell, choose the expected power factor above the findings.</source>
        <translation>如需区分，请在检查结果上方选择预期功率因数。</translation>
    </message>
    <message>
        <source>To tell, give --expect-pf, such as 0.9lag or 0.9lead.</source>
        <translation>如需区分，请在命令行中给出预期功率因数，例如0.9滞后或0.9超前。</translation>
    </message>
    <message>
        <source>Read as correct wiring at %1, though %2 was expected: no clamp needs moving to read so.</source>
        <translation>按接线正确读出，为%1，但预期为%2：无需移动任何电流钳即可得到此读数。</translation>
    </message>
    <message>
        <source>At the expected load it would read as:</source>
        <translation>在预期负载下，可读作：</translation>
    </message>
    <message>
        <source>The phases&apos; load angles differ (on average %1): taken as correct wiring with a load of its own on a phase, such as power-factor correction. At one common load angle it would read as:</source>
        <translation>各相负载角不同（平均为%1）：按接线正确处理，某一相带有单独的负载，例如功率因数补偿。若各相负载角相同，可读作：</translation>
    </message>
    <message>
        <source>So would all clamps one place round and turned, at a load lagging %1°.</source>
        <translation>所有电流钳依次错位一相且方向接反、负载滞后%1°时，读数也相同。</translation>
    </message>
    <message>
        <source>So would all clamps one place round and turned, at a load leading %1°.</source>
        <translation>所有电流钳依次错位一相且方向接反、负载超前%1°时，读数也相同。</translation>
    </message>
    <message>
        <source>as it alone meets the expected power factor in every phase</source>
        <translation>因为只有它在每一相都符合预期功率因数</translation>
    </message>
    <message>
        <source>as %1 read one current</source>
        <translation>因为%1读到的是同一电流</translation>
    </message>
    <message>
        <source>Most likely, %1, at %2: %3 Also possible:</source>
        <extracomment>%1: why (&quot;as I1 and I2 read one current&quot;), %2: a load, %3: the clamps placed.</extracomment>
        <translation>最可能（%1），%2下：%3也可能：</translation>
    </message>
    <message>
        <source>Equally possible, at much the same load: look at the clamps named.</source>
        <translation>各种可能性相同，且负载大致相同：请查看所列的电流钳。</translation>
    </message>
    <message>
        <source>Equally possible at the expected power factor: look at the clamps named.</source>
        <translation>在预期功率因数下各种可能性相同：请查看所列的电流钳。</translation>
    </message>
    <message>
        <source>Equally possible, as the reading tells them apart no further. %1</source>
        <translation>各种可能性相同，读数无法进一步区分。%1</translation>
    </message>
    <message>
        <source>The clamps cannot be placed for %1, as expected: the reading fits only %2. Check the expected power factor, or look at the clamps.</source>
        <translation>按预期的%1无法确定电流钳位置：读数只符合%2。请检查预期功率因数，或查看电流钳。</translation>
    </message>
    <message>
        <source> or </source>
        <translation> 或 </translation>
    </message>
    <message>
        <source>U%1 reads OL: it is left out, and the other voltages are judged among themselves.</source>
        <translation>U%1读数为OL：不予考虑，其余电压相互比较判断。</translation>
    </message>
    <message>
        <source>I%1 reads OL: its clamp is left out, and the other clamps are judged among themselves.</source>
        <translation>I%1读数为OL：其电流钳不予考虑，其余电流钳相互比较判断。</translation>
    </message>
    <message>
        <source>The three-wire check takes each line&apos;s load angle within 45°, else a balanced load beside at most one load between two lines; with unbalanced line currents its clamp findings say &quot;likely&quot;. Where several placements fit, one is most likely only where two clamps read one current or it alone meets the expected power factor in every line.</source>
        <translation>三线制检查假定每条线的负载角在45°以内，否则假定为平衡负载外加至多一个线间负载；线电流不平衡时，其电流钳检查结果会注明“可能”。若有多种钳位都符合，只有当两个电流钳读到同一电流，或只有一种钳位在每条线上都符合预期功率因数时，才称其为最可能。</translation>
    </message>
    <message>
        <source>The clamp check takes each phase&apos;s load angle within 45° (power factor above 0.71); where several placements fit, one is most likely only where two clamps read one current or it alone meets the expected power factor in every phase.</source>
        <translation>电流钳检查假定每相负载角在45°以内（功率因数高于0.71）；若有多种钳位都符合，只有当两个电流钳读到同一电流，或只有一种钳位在每一相都符合预期功率因数时，才称其为最可能。</translation>
    </message>
</context>
<context>
    <name>XlsxApplication</name>
    <message>
        <source>Cannot make a new workbook: %1</source>
        <translation>无法新建工作簿：%1</translation>
    </message>
    <message>
        <source>out of memory</source>
        <translation>内存不足</translation>
    </message>
    <message>
        <source>There is no open workbook.</source>
        <translation>没有打开的工作簿。</translation>
    </message>
    <message>
        <source>The workbook has no sheet named &quot;%1&quot;.</source>
        <translation>工作簿中没有名为“%1”的工作表。</translation>
    </message>
    <message>
        <source>No column %1.</source>
        <translation>没有第%1列。</translation>
    </message>
    <message>
        <source>No cell (%1, %2).</source>
        <translation>没有单元格（%1，%2）。</translation>
    </message>
    <message>
        <source>Row %1 was already written out.</source>
        <translation>第%1行已经写出。</translation>
    </message>
    <message>
        <source>Cannot open %1: no such file.</source>
        <translation>无法打开%1：没有这个文件。</translation>
    </message>
</context>
</TS>

<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ja_JP">
<context>
    <name>ShortcutKeys</name>
    <message>
        <source>Full screen on or off</source>
        <translation>フルスクリーンの切り替え</translation>
    </message>
    <message>
        <source>Leave the machine: free the pointer and open the menus</source>
        <translation>マシンから離れる: ポインタを放してメニューを開く</translation>
    </message>
    <message>
        <source>Mouse Mode on or off (in a window)</source>
        <translation>マウスモードの切り替え (ウィンドウ時)</translation>
    </message>
    <message>
        <source>Load state from slot 1</source>
        <translation>スロット1のステートを読み込む</translation>
    </message>
    <message>
        <source>Load state from slot 2</source>
        <translation>スロット2のステートを読み込む</translation>
    </message>
    <message>
        <source>Load state from slot 3</source>
        <translation>スロット3のステートを読み込む</translation>
    </message>
    <message>
        <source>Load state from slot 4</source>
        <translation>スロット4のステートを読み込む</translation>
    </message>
    <message>
        <source>Save state to slot 1</source>
        <translation>スロット1にステートを保存</translation>
    </message>
    <message>
        <source>Save state to slot 2</source>
        <translation>スロット2にステートを保存</translation>
    </message>
    <message>
        <source>Save state to slot 3</source>
        <translation>スロット3にステートを保存</translation>
    </message>
    <message>
        <source>Save state to slot 4</source>
        <translation>スロット4にステートを保存</translation>
    </message>
    <message>
        <source>Reset</source>
        <translation>リセット</translation>
    </message>
    <message>
        <source>NMI reset</source>
        <translation>NMIリセット</translation>
    </message>
    <message>
        <source>Choose the disk of FDD0</source>
        <translation>FDD0のディスクの選択</translation>
    </message>
    <message>
        <source>Choose the disk of FDD1</source>
        <translation>FDD1のディスクの選択</translation>
    </message>
    <message>
        <source>Eject FDD0</source>
        <translation>FDD0の取り出し</translation>
    </message>
    <message>
        <source>Eject FDD1</source>
        <translation>FDD1の取り出し</translation>
    </message>
    <message>
        <source>Settings</source>
        <translation>設定</translation>
    </message>
    <message>
        <source>Quit</source>
        <translation>終了</translation>
    </message>
    <message>
        <source>Pause on or off</source>
        <translation>一時停止の切り替え</translation>
    </message>
    <message>
        <source>Turbo: No-Wait while the key is held</source>
        <translation>ターボ: キーを押している間ノーウェイト</translation>
    </message>
    <message>
        <source>Save a screenshot</source>
        <translation>スクリーンショットの保存</translation>
    </message>
</context>
<context>
    <name>mivoda</name>
    <message>
        <source>&amp;Reset</source>
        <translation>リセット(&amp;R)</translation>
    </message>
    <message>
        <source>&amp;NMI Reset</source>
        <translation>NMIリセット(&amp;N)</translation>
    </message>
    <message>
        <source>&amp;Pause</source>
        <translation>一時停止(&amp;P)</translation>
    </message>
    <message>
        <source>&amp;Quit</source>
        <translation>終了(&amp;Q)</translation>
    </message>
    <message>
        <source>FDD&amp;0</source>
        <translation>FDD&amp;0</translation>
    </message>
    <message>
        <source>FDD&amp;1</source>
        <translation>FDD&amp;1</translation>
    </message>
    <message>
        <source>&amp;Eject FDD0</source>
        <translation>FDD0の取り出し(&amp;E)</translation>
    </message>
    <message>
        <source>E&amp;ject FDD1</source>
        <translation>FDD1の取り出し(&amp;J)</translation>
    </message>
    <message>
        <source>&amp;Full Screen</source>
        <translation>フルスクリーン(&amp;F)</translation>
    </message>
    <message>
        <source>Auto Frame Skip</source>
        <translation>自動フレームスキップ</translation>
    </message>
    <message>
        <source>&amp;Full Frame</source>
        <translation>フルフレーム(&amp;F)</translation>
    </message>
    <message>
        <source>1/&amp;2 Frame</source>
        <translation>1/&amp;2 フレーム</translation>
    </message>
    <message>
        <source>1/&amp;3 Frame</source>
        <translation>1/&amp;3 フレーム</translation>
    </message>
    <message>
        <source>1/&amp;4 Frame</source>
        <translation>1/&amp;4 フレーム</translation>
    </message>
    <message>
        <source>1/&amp;5 Frame</source>
        <translation>1/&amp;5 フレーム</translation>
    </message>
    <message>
        <source>1/&amp;6 Frame</source>
        <translation>1/&amp;6 フレーム</translation>
    </message>
    <message>
        <source>1/&amp;8 Frame</source>
        <translation>1/&amp;8 フレーム</translation>
    </message>
    <message>
        <source>Fixed Stretch</source>
        <translation>固定ストレッチ</translation>
    </message>
    <message>
        <source>Auto Stretch</source>
        <translation>自動ストレッチ</translation>
    </message>
    <message>
        <source>No Stretch</source>
        <translation>ストレッチなし</translation>
    </message>
    <message>
        <source>&amp;1x</source>
        <translation>&amp;1倍</translation>
    </message>
    <message>
        <source>&amp;2x</source>
        <translation>&amp;2倍</translation>
    </message>
    <message>
        <source>&amp;3x</source>
        <translation>&amp;3倍</translation>
    </message>
    <message>
        <source>&amp;4x</source>
        <translation>&amp;4倍</translation>
    </message>
    <message>
        <source>Fit to &amp;Window</source>
        <translation>ウィンドウに合わせる(&amp;W)</translation>
    </message>
    <message>
        <source>&amp;Monitor Aspect</source>
        <translation>モニタの縦横比(&amp;M)</translation>
    </message>
    <message>
        <source>S&amp;quare Pixels</source>
        <translation>正方形ピクセル(&amp;Q)</translation>
    </message>
    <message>
        <source>&amp;GDB Server ...</source>
        <translation>GDB サーバー(&amp;G) ...</translation>
    </message>
    <message>
        <source>Save &amp;Screenshot</source>
        <translation>スクリーンショットの保存(&amp;S)</translation>
    </message>
    <message>
        <source>Screenshot F&amp;older ...</source>
        <translation>スクリーンショットの保存先(&amp;O)...</translation>
    </message>
    <message>
        <source>Mouse Mode	F12</source>
        <translation>マウスモード	F12</translation>
    </message>
    <message>
        <source>&amp;JoyKey Mode</source>
        <translation>JoyKeyモード(&amp;J)</translation>
    </message>
    <message>
        <source>Reverse JoyKey &amp;Button</source>
        <translation>JoyKeyのボタンを入れ替える(&amp;B)</translation>
    </message>
    <message>
        <source>&amp;Use JoyKey as Joy2</source>
        <translation>JoyKeyをJoy2として使う(&amp;U)</translation>
    </message>
    <message>
        <source>10MHz (Normal)</source>
        <translation>10MHz (ノーマル)</translation>
    </message>
    <message>
        <source>16MHz (XVI)</source>
        <translation>16MHz (XVI)</translation>
    </message>
    <message>
        <source>24MHz (RED ZONE)</source>
        <translation>24MHz (RED ZONE)</translation>
    </message>
    <message>
        <source>No-&amp;Wait Mode</source>
        <translation>ノーウェイトモード(&amp;W)</translation>
    </message>
    <message>
        <source>&amp;Config</source>
        <translation>設定(&amp;C)</translation>
    </message>
    <message>
        <source>&amp;About ...</source>
        <translation>Mivodaについて(&amp;A)...</translation>
    </message>
    <message>
        <source>Trace</source>
        <translation>トレース</translation>
    </message>
    <message>
        <source>HDD Trace</source>
        <translation>HDDトレース</translation>
    </message>
    <message>
        <source>DMA Trace</source>
        <translation>DMAトレース</translation>
    </message>
    <message>
        <source>MFP Timer Trace</source>
        <translation>MFPタイマートレース</translation>
    </message>
    <message>
        <source>Text On/Off</source>
        <translation>テキスト表示 オン/オフ</translation>
    </message>
    <message>
        <source>Grp On/Off</source>
        <translation>グラフィック表示 オン/オフ</translation>
    </message>
    <message>
        <source>SP/BG On/Off</source>
        <translation>スプライト/BG表示 オン/オフ</translation>
    </message>
    <message>
        <source>VideoReg Save</source>
        <translation>ビデオレジスタの保存</translation>
    </message>
    <message>
        <source>Slot &amp;1	Super+F5</source>
        <translation>スロット&amp;1	Super+F5</translation>
    </message>
    <message>
        <source>Slot &amp;2	Super+F6</source>
        <translation>スロット&amp;2	Super+F6</translation>
    </message>
    <message>
        <source>Slot &amp;3	Super+F7</source>
        <translation>スロット&amp;3	Super+F7</translation>
    </message>
    <message>
        <source>Slot &amp;4	Super+F8</source>
        <translation>スロット&amp;4	Super+F8</translation>
    </message>
    <message>
        <source>Save State to &amp;File ...</source>
        <translation>ファイルに保存(&amp;F)...</translation>
    </message>
    <message>
        <source>Slot &amp;1	Super+F1</source>
        <translation>スロット&amp;1	Super+F1</translation>
    </message>
    <message>
        <source>Slot &amp;2	Super+F2</source>
        <translation>スロット&amp;2	Super+F2</translation>
    </message>
    <message>
        <source>Slot &amp;3	Super+F3</source>
        <translation>スロット&amp;3	Super+F3</translation>
    </message>
    <message>
        <source>Slot &amp;4	Super+F4</source>
        <translation>スロット&amp;4	Super+F4</translation>
    </message>
    <message>
        <source>Load State from F&amp;ile ...</source>
        <translation>ファイルから読み込む(&amp;I)...</translation>
    </message>
    <message>
        <source>All files</source>
        <translation>すべてのファイル</translation>
    </message>
    <message>
        <source>The display mode could not be switched.</source>
        <translation>画面モード切り替えに失敗しました。</translation>
    </message>
    <message>
        <source>The screenshot &quot;%s&quot; could not be saved.</source>
        <translation>スクリーンショット「%s」を保存できませんでした。</translation>
    </message>
    <message>
        <source>Choose the folder for screenshots</source>
        <translation>スクリーンショットの保存先の選択</translation>
    </message>
    <message>
        <source>&quot;%s&quot; does not exist.
Create it?</source>
        <translation>「%s」はありません。
新しく作成しますか？</translation>
    </message>
    <message>
        <source>Not connected</source>
        <translation>接続されていません</translation>
    </message>
    <message>
        <source>None</source>
        <translation>なし</translation>
    </message>
</context>
<context>
    <name>mivoda::AboutDialog</name>
    <message>
        <source>About %1</source>
        <translation>%1 について</translation>
    </message>
    <message>
        <source>%1 version %2
X68000 emulator for Linux</source>
        <translation>%1 バージョン %2
Linux 用 X68000 エミュレータ</translation>
    </message>
</context>
<context>
    <name>mivoda::AdpcmModel</name>
    <message>
        <source>Voice</source>
        <translation>音声</translation>
    </message>
    <message>
        <source>State</source>
        <translation>状態</translation>
    </message>
    <message>
        <source>playing</source>
        <translation>再生中</translation>
    </message>
    <message>
        <source>stopped</source>
        <translation>停止</translation>
    </message>
    <message>
        <source>Sample rate</source>
        <translation>サンプリング周波数</translation>
    </message>
    <message>
        <source>%1 Hz</source>
        <translation>%1 Hz</translation>
    </message>
    <message>
        <source>Predictor</source>
        <translation>予測値</translation>
    </message>
    <message>
        <source>Step index</source>
        <translation>ステップ番号</translation>
    </message>
    <message>
        <source>Waiting for the mixer</source>
        <translation>ミキサー待ち</translation>
    </message>
    <message>
        <source>%1 frames</source>
        <translation>%1 フレーム</translation>
    </message>
    <message>
        <source>at %1 Hz</source>
        <translation>%1 Hz で</translation>
    </message>
    <message>
        <source>Output</source>
        <translation>出力</translation>
    </message>
    <message>
        <source>left, right</source>
        <translation>左, 右</translation>
    </message>
    <message>
        <source>DMAC channel 3</source>
        <translation>DMAC チャンネル3</translation>
    </message>
    <message>
        <source>active</source>
        <translation>動作中</translation>
    </message>
    <message>
        <source>idle</source>
        <translation>停止中</translation>
    </message>
    <message>
        <source>%1 bytes left</source>
        <translation>残り %1 バイト</translation>
    </message>
</context>
<context>
    <name>mivoda::BreakpointsWindow</name>
    <message>
        <source>Breakpoints</source>
        <translation>ブレークポイント</translation>
    </message>
    <message>
        <source>On</source>
        <translation>有効</translation>
    </message>
    <message>
        <source>No.</source>
        <translation>番号</translation>
    </message>
    <message>
        <source>Kind</source>
        <translation>種類</translation>
    </message>
    <message>
        <source>Range</source>
        <translation>範囲</translation>
    </message>
    <message>
        <source>Access</source>
        <translation>アクセス</translation>
    </message>
    <message>
        <source>Sizes</source>
        <translation>サイズ</translation>
    </message>
    <message>
        <source>Hits</source>
        <translation>ヒット</translation>
    </message>
    <message>
        <source>the same</source>
        <translation>同じ</translation>
    </message>
    <message>
        <source>From</source>
        <translation>開始</translation>
    </message>
    <message>
        <source>To</source>
        <translation>終了</translation>
    </message>
    <message>
        <source>Read</source>
        <translation>読み出し</translation>
    </message>
    <message>
        <source>Write</source>
        <translation>書き込み</translation>
    </message>
    <message>
        <source>Byte</source>
        <translation>バイト</translation>
    </message>
    <message>
        <source>Word</source>
        <translation>ワード</translation>
    </message>
    <message>
        <source>Long</source>
        <translation>ロングワード</translation>
    </message>
    <message>
        <source>&amp;Add</source>
        <translation>追加(&amp;A)</translation>
    </message>
    <message>
        <source>&amp;Remove</source>
        <translation>削除(&amp;R)</translation>
    </message>
    <message>
        <source>Remove A&amp;ll</source>
        <translation>すべて削除(&amp;L)</translation>
    </message>
    <message>
        <source>Execution</source>
        <translation>実行</translation>
    </message>
    <message>
        <source>Memory access</source>
        <translation>メモリアクセス</translation>
    </message>
    <message>
        <source>I/O register access</source>
        <translation>I/Oレジスタアクセス</translation>
    </message>
    <message>
        <source>Exception vector</source>
        <translation>例外ベクタ</translation>
    </message>
    <message>
        <source>read</source>
        <translation>読み出し</translation>
    </message>
    <message>
        <source>write</source>
        <translation>書き込み</translation>
    </message>
    <message>
        <source>any</source>
        <translation>すべて</translation>
    </message>
    <message>
        <source>vector, e.g. 20 or #32</source>
        <translation>ベクタ番号 (例: 20 または #32)</translation>
    </message>
    <message>
        <source>address, e.g. FE0100</source>
        <translation>アドレス (例: FE0100)</translation>
    </message>
    <message>
        <source>A vector is a number from 0 to FF.</source>
        <translation>ベクタ番号は0からFFまでの数です。</translation>
    </message>
    <message>
        <source>An address is a hexadecimal number up to FFFFFF.</source>
        <translation>アドレスはFFFFFFまでの16進数です。</translation>
    </message>
    <message>
        <source>The range must not end before it starts.</source>
        <translation>範囲の終わりが始まりより前になっています。</translation>
    </message>
    <message>
        <source>I/O registers lie between E00000 and FFFFFF.</source>
        <translation>I/OレジスタはE00000からFFFFFFの間にあります。</translation>
    </message>
    <message>
        <source>Choose reading, writing or both, and at least one size.</source>
        <translation>読み出し・書き込みのどちらか(または両方)と、サイズを1つ以上選んでください。</translation>
    </message>
    <message>
        <source>All %1 breakpoints are in use.</source>
        <translation>%1 個のブレークポイントがすべて使用中です。</translation>
    </message>
</context>
<context>
    <name>mivoda::CpuWindow</name>
    <message>
        <source>CPU</source>
        <translation>CPU</translation>
    </message>
    <message>
        <source>&amp;Run</source>
        <translation>実行(&amp;R)</translation>
    </message>
    <message>
        <source>&amp;Pause</source>
        <translation>一時停止(&amp;P)</translation>
    </message>
    <message>
        <source>Step &amp;Into</source>
        <translation>ステップイン(&amp;I)</translation>
    </message>
    <message>
        <source>Step &amp;Over</source>
        <translation>ステップオーバー(&amp;O)</translation>
    </message>
    <message>
        <source>Step O&amp;ut</source>
        <translation>ステップアウト(&amp;U)</translation>
    </message>
    <message>
        <source>Run to &amp;Cursor</source>
        <translation>カーソルまで実行(&amp;C)</translation>
    </message>
    <message>
        <source>Register</source>
        <translation>レジスタ</translation>
    </message>
    <message>
        <source>Value</source>
        <translation>値</translation>
    </message>
    <message>
        <source>Mask</source>
        <translation>マスク</translation>
    </message>
    <message>
        <source>Go to</source>
        <translation>移動</translation>
    </message>
    <message>
        <source>address, empty to follow the PC</source>
        <translation>アドレス (空欄でPCに追従)</translation>
    </message>
    <message>
        <source>Address</source>
        <translation>アドレス</translation>
    </message>
    <message>
        <source>Words</source>
        <translation>ワード</translation>
    </message>
    <message>
        <source>Instruction</source>
        <translation>命令</translation>
    </message>
    <message>
        <source>Double-click the first column to set or clear a breakpoint</source>
        <translation>先頭の列をダブルクリックするとブレークポイントを設定・解除します</translation>
    </message>
    <message>
        <source>Stopped at %1</source>
        <translation>%1 で停止</translation>
    </message>
    <message>
        <source>Paused at %1</source>
        <translation>%1 で一時停止</translation>
    </message>
    <message>
        <source>Stepped to %1</source>
        <translation>%1 までステップ実行</translation>
    </message>
    <message>
        <source>Ran to %1</source>
        <translation>%1 まで実行</translation>
    </message>
    <message>
        <source>Breakpoint %1 at %2</source>
        <translation>ブレークポイント %1 (%2)</translation>
    </message>
    <message>
        <source>write</source>
        <translation>書き込み</translation>
    </message>
    <message>
        <source>read</source>
        <translation>読み出し</translation>
    </message>
    <message>
        <source>Breakpoint %1: %2 of %3 at %4 (%5 bytes), PC %6</source>
        <translation>ブレークポイント %1: %4 の%2 (値 %3, %5 バイト), PC %6</translation>
    </message>
    <message>
        <source>Breakpoint %1: vector %2 entered, PC %3</source>
        <translation>ブレークポイント %1: ベクタ %2 に入りました, PC %3</translation>
    </message>
    <message>
        <source>Running</source>
        <translation>実行中</translation>
    </message>
</context>
<context>
    <name>mivoda::CrtcModel</name>
    <message>
        <source>horizontal total</source>
        <translation>水平トータル</translation>
    </message>
    <message>
        <source>horizontal sync end</source>
        <translation>水平同期終了</translation>
    </message>
    <message>
        <source>horizontal display start</source>
        <translation>水平表示開始</translation>
    </message>
    <message>
        <source>horizontal display end</source>
        <translation>水平表示終了</translation>
    </message>
    <message>
        <source>vertical total</source>
        <translation>垂直トータル</translation>
    </message>
    <message>
        <source>vertical sync end</source>
        <translation>垂直同期終了</translation>
    </message>
    <message>
        <source>vertical display start</source>
        <translation>垂直表示開始</translation>
    </message>
    <message>
        <source>vertical display end</source>
        <translation>垂直表示終了</translation>
    </message>
    <message>
        <source>external sync horizontal adjust</source>
        <translation>外部同期水平アジャスト</translation>
    </message>
    <message>
        <source>raster interrupt line</source>
        <translation>ラスター割り込みライン</translation>
    </message>
    <message>
        <source>text scroll X</source>
        <translation>テキストスクロール X</translation>
    </message>
    <message>
        <source>text scroll Y</source>
        <translation>テキストスクロール Y</translation>
    </message>
    <message>
        <source>graphic page 0 scroll X</source>
        <translation>グラフィックページ0 スクロール X</translation>
    </message>
    <message>
        <source>graphic page 0 scroll Y</source>
        <translation>グラフィックページ0 スクロール Y</translation>
    </message>
    <message>
        <source>graphic page 1 scroll X</source>
        <translation>グラフィックページ1 スクロール X</translation>
    </message>
    <message>
        <source>graphic page 1 scroll Y</source>
        <translation>グラフィックページ1 スクロール Y</translation>
    </message>
    <message>
        <source>graphic page 2 scroll X</source>
        <translation>グラフィックページ2 スクロール X</translation>
    </message>
    <message>
        <source>graphic page 2 scroll Y</source>
        <translation>グラフィックページ2 スクロール Y</translation>
    </message>
    <message>
        <source>graphic page 3 scroll X</source>
        <translation>グラフィックページ3 スクロール X</translation>
    </message>
    <message>
        <source>graphic page 3 scroll Y</source>
        <translation>グラフィックページ3 スクロール Y</translation>
    </message>
    <message>
        <source>memory mode and resolution</source>
        <translation>メモリモードと解像度</translation>
    </message>
    <message>
        <source>text access planes and copy planes</source>
        <translation>テキストアクセスプレーンとコピープレーン</translation>
    </message>
    <message>
        <source>raster copy source and destination</source>
        <translation>ラスターコピー元と先</translation>
    </message>
    <message>
        <source>text bit mask</source>
        <translation>テキストビットマスク</translation>
    </message>
    <message>
        <source>Timing</source>
        <translation>タイミング</translation>
    </message>
    <message>
        <source>Line rate</source>
        <translation>水平周波数</translation>
    </message>
    <message>
        <source>31 kHz</source>
        <translation>31 kHz</translation>
    </message>
    <message>
        <source>15 kHz</source>
        <translation>15 kHz</translation>
    </message>
    <message>
        <source>Line length</source>
        <translation>1ラインの長さ</translation>
    </message>
    <message>
        <source>%1 dots</source>
        <translation>%1 ドット</translation>
    </message>
    <message>
        <source>%1 CPU cycles at 10 MHz</source>
        <translation>10 MHz で %1 CPUサイクル</translation>
    </message>
    <message>
        <source>Horizontal display</source>
        <translation>水平表示</translation>
    </message>
    <message>
        <source>columns %1 to %2</source>
        <translation>%1 から %2 カラム</translation>
    </message>
    <message>
        <source>Lines in a frame</source>
        <translation>1フレームのライン数</translation>
    </message>
    <message>
        <source>Vertical display</source>
        <translation>垂直表示</translation>
    </message>
    <message>
        <source>lines %1 to %2</source>
        <translation>%1 から %2 ライン</translation>
    </message>
    <message>
        <source>Raster interrupt</source>
        <translation>ラスター割り込み</translation>
    </message>
    <message>
        <source>line %1</source>
        <translation>%1 ライン</translation>
    </message>
    <message>
        <source>Current scanline</source>
        <translation>現在の走査線</translation>
    </message>
    <message>
        <source>Mode</source>
        <translation>モード</translation>
    </message>
    <message>
        <source>Screen</source>
        <translation>画面</translation>
    </message>
    <message>
        <source>%1 x %2</source>
        <translation>%1 x %2</translation>
    </message>
    <message>
        <source>Horizontal resolution</source>
        <translation>水平解像度</translation>
    </message>
    <message>
        <source>one output line per scanline</source>
        <translation>走査線1本に出力1ライン</translation>
    </message>
    <message>
        <source>one output line per two scanlines</source>
        <translation>走査線2本に出力1ライン</translation>
    </message>
    <message>
        <source>two output lines per scanline</source>
        <translation>走査線1本に出力2ライン</translation>
    </message>
    <message>
        <source>Lines</source>
        <translation>ライン</translation>
    </message>
    <message>
        <source>Graphic colours</source>
        <translation>グラフィック色数</translation>
    </message>
    <message>
        <source>1024 x 1024 page</source>
        <translation>1024 x 1024 ページ</translation>
    </message>
    <message>
        <source>512 x 512 pages</source>
        <translation>512 x 512 ページ</translation>
    </message>
    <message>
        <source>Text mask</source>
        <translation>テキストマスク</translation>
    </message>
    <message>
        <source>Simultaneous text access</source>
        <translation>テキスト同時アクセス</translation>
    </message>
    <message>
        <source>Scroll</source>
        <translation>スクロール</translation>
    </message>
    <message>
        <source>Text</source>
        <translation>テキスト</translation>
    </message>
    <message>
        <source>Graphic page %1</source>
        <translation>グラフィックページ %1</translation>
    </message>
    <message>
        <source>Operation port</source>
        <translation>動作ポート</translation>
    </message>
    <message>
        <source>fast clear busy for %1 frames</source>
        <translation>高速クリア実行中 (あと %1 フレーム)</translation>
    </message>
    <message>
        <source>fast clear pending</source>
        <translation>高速クリア待ち</translation>
    </message>
    <message>
        <source>Registers</source>
        <translation>レジスタ</translation>
    </message>
</context>
<context>
    <name>mivoda::DebugUi</name>
    <message>
        <source>&amp;CPU</source>
        <translation>CPU(&amp;C)</translation>
    </message>
    <message>
        <source>&amp;Breakpoints</source>
        <translation>ブレークポイント(&amp;B)</translation>
    </message>
    <message>
        <source>&amp;Memory</source>
        <translation>メモリ(&amp;M)</translation>
    </message>
    <message>
        <source>&amp;CRTC</source>
        <translation>CRTC(&amp;C)</translation>
    </message>
    <message>
        <source>&amp;MFP</source>
        <translation>MFP(&amp;M)</translation>
    </message>
    <message>
        <source>&amp;DMAC</source>
        <translation>DMAC(&amp;D)</translation>
    </message>
    <message>
        <source>&amp;OPM</source>
        <translation>OPM(&amp;O)</translation>
    </message>
    <message>
        <source>&amp;ADPCM</source>
        <translation>ADPCM(&amp;A)</translation>
    </message>
    <message>
        <source>&amp;FDC and Drives</source>
        <translation>FDCとドライブ(&amp;F)</translation>
    </message>
    <message>
        <source>&amp;Palette</source>
        <translation>パレット(&amp;P)</translation>
    </message>
    <message>
        <source>&amp;Sprites and BG</source>
        <translation>スプライトとBG(&amp;S)</translation>
    </message>
    <message>
        <source>&amp;Layers</source>
        <translation>レイヤー(&amp;L)</translation>
    </message>
    <message>
        <source>CRTC</source>
        <translation>CRTC</translation>
    </message>
    <message>
        <source>MFP</source>
        <translation>MFP</translation>
    </message>
    <message>
        <source>DMAC</source>
        <translation>DMAC</translation>
    </message>
    <message>
        <source>OPM</source>
        <translation>OPM</translation>
    </message>
    <message>
        <source>ADPCM</source>
        <translation>ADPCM</translation>
    </message>
    <message>
        <source>FDC and Drives</source>
        <translation>FDCとドライブ</translation>
    </message>
    <message>
        <source>Sprites and BG</source>
        <translation>スプライトとBG</translation>
    </message>
    <message>
        <source>&amp;Devices</source>
        <translation>デバイス(&amp;D)</translation>
    </message>
    <message>
        <source>Trace file</source>
        <translation>トレースファイル</translation>
    </message>
    <message>
        <source>The trace file &quot;%1&quot; could not be made: %2</source>
        <translation>トレースファイル「%1」を作成できませんでした: %2</translation>
    </message>
    <message>
        <source>Tracing to %1</source>
        <translation>%1 にトレース中</translation>
    </message>
    <message>
        <source>The trace could not be written to &quot;%1&quot;: %2</source>
        <translation>トレースを「%1」に書き込めませんでした: %2</translation>
    </message>
    <message>
        <source>Trace written: %1 lines to %2</source>
        <translation>トレースを書き込みました: %2 に %1 行</translation>
    </message>
    <message>
        <source>Trace ended: %1 lines in %2</source>
        <translation>トレースが終わりました: %2 に %1 行</translation>
    </message>
    <message>
        <source>Save the video registers</source>
        <translation>ビデオレジスタの保存</translation>
    </message>
    <message>
        <source>The video registers could not be saved to &quot;%1&quot;: %2</source>
        <translation>ビデオレジスタを「%1」に保存できませんでした: %2</translation>
    </message>
    <message>
        <source>Video registers saved to %1</source>
        <translation>ビデオレジスタを %1 に保存しました</translation>
    </message>
</context>
<context>
    <name>mivoda::DeviceModel</name>
    <message>
        <source>on</source>
        <translation>オン</translation>
    </message>
    <message>
        <source>off</source>
        <translation>オフ</translation>
    </message>
    <message>
        <source>yes</source>
        <translation>はい</translation>
    </message>
    <message>
        <source>no</source>
        <translation>いいえ</translation>
    </message>
</context>
<context>
    <name>mivoda::DeviceWindow</name>
    <message>
        <source>Name</source>
        <translation>名前</translation>
    </message>
    <message>
        <source>Value</source>
        <translation>値</translation>
    </message>
    <message>
        <source>Meaning</source>
        <translation>意味</translation>
    </message>
</context>
<context>
    <name>mivoda::DmacModel</name>
    <message>
        <source>floppy disk controller</source>
        <translation>フロッピーディスクコントローラ</translation>
    </message>
    <message>
        <source>SASI hard disk</source>
        <translation>SASIハードディスク</translation>
    </message>
    <message>
        <source>general use, Mercury unit</source>
        <translation>汎用, まーきゅりーゆにっと</translation>
    </message>
    <message>
        <source>ADPCM</source>
        <translation>ADPCM</translation>
    </message>
    <message>
        <source>auto request, limited rate</source>
        <translation>オートリクエスト (限定速度)</translation>
    </message>
    <message>
        <source>auto request, maximum rate</source>
        <translation>オートリクエスト (最大速度)</translation>
    </message>
    <message>
        <source>external request</source>
        <translation>外部リクエスト</translation>
    </message>
    <message>
        <source>auto request first, then external</source>
        <translation>最初はオートリクエスト, 以後は外部</translation>
    </message>
    <message>
        <source>8, unpacked</source>
        <translation>8 (アンパック)</translation>
    </message>
    <message>
        <source>stays</source>
        <translation>固定</translation>
    </message>
    <message>
        <source>counts up</source>
        <translation>増加</translation>
    </message>
    <message>
        <source>counts down</source>
        <translation>減少</translation>
    </message>
    <message>
        <source>Channel %1: %2</source>
        <translation>チャンネル%1: %2</translation>
    </message>
    <message>
        <source>active</source>
        <translation>動作中</translation>
    </message>
    <message>
        <source>operation complete</source>
        <translation>動作完了</translation>
    </message>
    <message>
        <source>block complete</source>
        <translation>ブロック完了</translation>
    </message>
    <message>
        <source>error %1</source>
        <translation>エラー %1</translation>
    </message>
    <message>
        <source>idle</source>
        <translation>停止中</translation>
    </message>
    <message>
        <source>start</source>
        <translation>開始</translation>
    </message>
    <message>
        <source>continue</source>
        <translation>継続</translation>
    </message>
    <message>
        <source>halt</source>
        <translation>一時停止</translation>
    </message>
    <message>
        <source>software abort</source>
        <translation>ソフトウェアアボート</translation>
    </message>
    <message>
        <source>interrupts on</source>
        <translation>割り込み許可</translation>
    </message>
    <message>
        <source>no chaining</source>
        <translation>チェインなし</translation>
    </message>
    <message>
        <source>linked array chain</source>
        <translation>リンクアレイチェイン</translation>
    </message>
    <message>
        <source>array chain</source>
        <translation>アレイチェイン</translation>
    </message>
    <message>
        <source>%1, %2 bits, %3, %4</source>
        <translation>%1, %2 ビット, %3, %4</translation>
    </message>
    <message>
        <source>device to memory</source>
        <translation>デバイスからメモリへ</translation>
    </message>
    <message>
        <source>memory to device</source>
        <translation>メモリからデバイスへ</translation>
    </message>
    <message>
        <source>16-bit device port</source>
        <translation>16ビットデバイスポート</translation>
    </message>
    <message>
        <source>8-bit device port</source>
        <translation>8ビットデバイスポート</translation>
    </message>
    <message>
        <source>memory address %1, device address %2</source>
        <translation>メモリアドレスは%1, デバイスアドレスは%2</translation>
    </message>
    <message>
        <source>%1 transfers left</source>
        <translation>残り %1 転送</translation>
    </message>
    <message>
        <source>General</source>
        <translation>全体</translation>
    </message>
    <message>
        <source>burst %1 clocks, sample interval %2 clocks</source>
        <translation>バースト %1 クロック, サンプル間隔 %2 クロック</translation>
    </message>
    <message>
        <source>Last interrupt</source>
        <translation>最後の割り込み</translation>
    </message>
    <message>
        <source>channel %1</source>
        <translation>チャンネル%1</translation>
    </message>
</context>
<context>
    <name>mivoda::FdcModel</name>
    <message>
        <source>idle</source>
        <translation>待機</translation>
    </message>
    <message>
        <source>reading</source>
        <translation>読み込み</translation>
    </message>
    <message>
        <source>writing</source>
        <translation>書き込み</translation>
    </message>
    <message>
        <source>formatting</source>
        <translation>フォーマット</translation>
    </message>
    <message>
        <source>scanning</source>
        <translation>スキャン</translation>
    </message>
    <message>
        <source>raw</source>
        <translation>ベタ</translation>
    </message>
    <message>
        <source>off</source>
        <translation>消灯</translation>
    </message>
    <message>
        <source>green</source>
        <translation>緑</translation>
    </message>
    <message>
        <source>red</source>
        <translation>赤</translation>
    </message>
    <message>
        <source>Controller</source>
        <translation>コントローラ</translation>
    </message>
    <message>
        <source>Phase</source>
        <translation>フェーズ</translation>
    </message>
    <message>
        <source>Sector</source>
        <translation>セクタ</translation>
    </message>
    <message>
        <source>%1 bytes</source>
        <translation>%1 バイト</translation>
    </message>
    <message>
        <source>Head</source>
        <translation>ヘッド</translation>
    </message>
    <message>
        <source>present cylinder</source>
        <translation>現在のシリンダ</translation>
    </message>
    <message>
        <source>Access drive</source>
        <translation>アクセスドライブ</translation>
    </message>
    <message>
        <source>none</source>
        <translation>なし</translation>
    </message>
    <message>
        <source>Insertion</source>
        <translation>挿入</translation>
    </message>
    <message>
        <source>a disk goes in after %1 frames</source>
        <translation>%1 フレーム後にディスクが入ります</translation>
    </message>
    <message>
        <source>none waiting</source>
        <translation>待ちなし</translation>
    </message>
    <message>
        <source>Drive %1</source>
        <translation>ドライブ %1</translation>
    </message>
    <message>
        <source>Disk</source>
        <translation>ディスク</translation>
    </message>
    <message>
        <source>Going in</source>
        <translation>挿入中</translation>
    </message>
    <message>
        <source>Write protected</source>
        <translation>書き込み禁止</translation>
    </message>
    <message>
        <source>Eject locked</source>
        <translation>イジェクト禁止</translation>
    </message>
    <message>
        <source>Access lamp</source>
        <translation>アクセスランプ</translation>
    </message>
    <message>
        <source>blinking</source>
        <translation>点滅</translation>
    </message>
    <message>
        <source>Eject lamp</source>
        <translation>イジェクトランプ</translation>
    </message>
</context>
<context>
    <name>mivoda::HostKeysPage</name>
    <message>
        <source>Typing</source>
        <translation>キー入力</translation>
    </message>
    <message>
        <source>No keyboard layout was found: keys go by character.</source>
        <translation>キーボード配列が見つかりません: キーは文字で伝わります。</translation>
    </message>
    <message>
        <source>The host keyboard layout is &quot;%1&quot; (from %2): keys go by %3.</source>
        <translation>ホストのキーボード配列は「%1」(%2 から): キーは%3で伝わります。</translation>
    </message>
    <message>
        <source>position</source>
        <translation>位置</translation>
    </message>
    <message>
        <source>character</source>
        <translation>文字</translation>
    </message>
    <message>
        <source>Automatic: by character, unless the host keyboard layout is Japanese</source>
        <translation>自動: ホストのキーボード配列が日本語でなければ文字で</translation>
    </message>
    <message>
        <source>By position: each key is the X68000&apos;s key at the same place on its JIS keyboard, as the Keyboard page assigns them</source>
        <translation>位置で: 各キーは JIS キーボードの同じ位置にある X68000 のキー (キーボードのページの割り当てのとおり)</translation>
    </message>
    <message>
        <source>By character: a key that types a character types the same one on the X68000 (Shift as it needs); the other keys go by position</source>
        <translation>文字で: 文字を打つキーは X68000 で同じ文字を打つ (必要なら SHIFT 付き)。ほかのキーは位置で</translation>
    </message>
    <message>
        <source>Shortcuts</source>
        <translation>ショートカット</translation>
    </message>
    <message>
        <source>Keys the program keeps for itself; the X68000 does not see them.</source>
        <translation>プログラムが使うキー (X68000 には伝わりません)。</translation>
    </message>
    <message>
        <source>Command</source>
        <translation>コマンド</translation>
    </message>
    <message>
        <source>Keys</source>
        <translation>キー</translation>
    </message>
    <message>
        <source>Clear</source>
        <translation>解除</translation>
    </message>
    <message>
        <source>Restore the Default Keys</source>
        <translation>既定のキーに戻す</translation>
    </message>
    <message>
        <source>(none)</source>
        <translation>(なし)</translation>
    </message>
    <message>
        <source>Cancelled.</source>
        <translation>キャンセルしました。</translation>
    </message>
    <message>
        <source>&quot;%1&quot;: %2.</source>
        <translation>「%1」: %2。</translation>
    </message>
    <message>
        <source>The key was taken from &quot;%1&quot;.</source>
        <translation>そのキーは「%1」から外しました。</translation>
    </message>
    <message>
        <source>&quot;, &quot;</source>
        <translation>」「</translation>
    </message>
    <message>
        <source>&quot;%1&quot; has no key now.</source>
        <translation>「%1」にはキーがありません。</translation>
    </message>
    <message>
        <source>Every shortcut has its default keys again.</source>
        <translation>すべてのショートカットを既定のキーに戻しました。</translation>
    </message>
</context>
<context>
    <name>mivoda::JoystickPage</name>
    <message>
        <source>Joystick %1</source>
        <translation>JoyStick%1</translation>
    </message>
    <message>
        <source>Unknown device</source>
        <translation>不明なデバイス</translation>
    </message>
    <message>
        <source>Host button %1</source>
        <translation>ボタン%1</translation>
    </message>
    <message>
        <source>Button %1</source>
        <translation>Btn%1</translation>
    </message>
    <message>
        <source>Swap joysticks 1 and 2</source>
        <translation>JoyStick1と2を入れ替えて使用する</translation>
    </message>
</context>
<context>
    <name>mivoda::KeyCaptureDialog</name>
    <message>
        <source>Assign a Key</source>
        <translation>キーの割り当て</translation>
    </message>
    <message>
        <source>Press the host key to assign.
(F12 cancels.)</source>
        <translation>割り当てるキーを押してください。
（F12キーでキャンセル）</translation>
    </message>
</context>
<context>
    <name>mivoda::KeyboardPage</name>
    <message>
        <source>(unnamed)</source>
        <translation>(名称不明)</translation>
    </message>
    <message>
        <source>(keypad)</source>
        <translation>(10キー)</translation>
    </message>
    <message>
        <source>Host keys assigned to &quot;%1&quot;:

</source>
        <translation>「%1」に割り当てられているキー：

</translation>
    </message>
    <message>
        <source>&quot;%1&quot; </source>
        <translation>「%1」</translation>
    </message>
    <message>
        <source>None.</source>
        <translation>ありません。</translation>
    </message>
    <message>
        <source>Press the host key to assign to the X68000&apos;s &quot;%1&quot; key.

(F12 cancels.)</source>
        <translation>X68kの「%1」キーに割り当てたいキーを押してください。

（F12キーでキャンセル）</translation>
    </message>
    <message>
        <source>Cancelled.</source>
        <translation>キャンセルしました。</translation>
    </message>
    <message>
        <source>The host&apos;s &quot;%2&quot; key now types the X68000&apos;s &quot;%1&quot; key.</source>
        <translation>X68kの「%1」キーとして、ホストの「%2」キーを割り当てました。</translation>
    </message>
</context>
<context>
    <name>mivoda::LayersModel</name>
    <message>
        <source>Shown by the guest</source>
        <translation>ゲストの表示</translation>
    </message>
    <message>
        <source>Text</source>
        <translation>テキスト</translation>
    </message>
    <message>
        <source>Graphic</source>
        <translation>グラフィック</translation>
    </message>
    <message>
        <source>pages %1</source>
        <translation>ページ %1</translation>
    </message>
    <message>
        <source>Sprites and BG</source>
        <translation>スプライトとBG</translation>
    </message>
    <message>
        <source>Switches</source>
        <translation>スイッチ</translation>
    </message>
</context>
<context>
    <name>mivoda::LayersWindow</name>
    <message>
        <source>Layers</source>
        <translation>レイヤー</translation>
    </message>
    <message>
        <source>&amp;Text</source>
        <translation>テキスト(&amp;T)</translation>
    </message>
    <message>
        <source>&amp;Graphic</source>
        <translation>グラフィック(&amp;G)</translation>
    </message>
    <message>
        <source>&amp;Sprites and BG</source>
        <translation>スプライトとBG(&amp;S)</translation>
    </message>
</context>
<context>
    <name>mivoda::MainMenu</name>
    <message>
        <source>&amp;System</source>
        <translation>システム(&amp;S)</translation>
    </message>
    <message>
        <source>&amp;Save State</source>
        <translation>ステートの保存(&amp;S)</translation>
    </message>
    <message>
        <source>&amp;Load State</source>
        <translation>ステートの読み込み(&amp;L)</translation>
    </message>
    <message>
        <source>F&amp;DD</source>
        <translation>FDD(&amp;D)</translation>
    </message>
    <message>
        <source>&amp;Recent FDD0</source>
        <translation>最近使ったFDD0(&amp;R)</translation>
    </message>
    <message>
        <source>Recen&amp;t FDD1</source>
        <translation>最近使ったFDD1(&amp;T)</translation>
    </message>
    <message>
        <source>D&amp;isplay</source>
        <translation>画面(&amp;I)</translation>
    </message>
    <message>
        <source>Sc&amp;ale</source>
        <translation>倍率(&amp;A)</translation>
    </message>
    <message>
        <source>&amp;Option</source>
        <translation>オプション(&amp;O)</translation>
    </message>
    <message>
        <source>De&amp;bug</source>
        <translation>デバッグ(&amp;B)</translation>
    </message>
    <message>
        <source>&amp;Help</source>
        <translation>ヘルプ(&amp;H)</translation>
    </message>
    <message>
        <source>(none)</source>
        <translation>(なし)</translation>
    </message>
    <message>
        <source>empty</source>
        <translation>空き</translation>
    </message>
    <message>
        <source>Slot &amp;%1 — %2</source>
        <translation>スロット&amp;%1 — %2</translation>
    </message>
</context>
<context>
    <name>mivoda::MainWindow</name>
    <message>
        <source>Paused</source>
        <translation>一時停止中</translation>
    </message>
    <message>
        <source>%1% speed, %2 fps</source>
        <translation>速度 %1%、%2 fps</translation>
    </message>
    <message>
        <source>sound: %1 underruns, %2 overruns</source>
        <translation>サウンド: アンダーラン %1 回、オーバーラン %2 回</translation>
    </message>
    <message>
        <source>State saved</source>
        <translation>ステートを保存しました</translation>
    </message>
    <message>
        <source>State saved to slot %1</source>
        <translation>ステートをスロット%1に保存しました</translation>
    </message>
    <message>
        <source>State loaded</source>
        <translation>ステートを読み込みました</translation>
    </message>
    <message>
        <source>State loaded from slot %1</source>
        <translation>スロット%1のステートを読み込みました</translation>
    </message>
    <message>
        <source>Screenshot saved: %1</source>
        <translation>スクリーンショットを保存しました: %1</translation>
    </message>
    <message>
        <source>%1 Error</source>
        <translation>%1 エラー</translation>
    </message>
    <message>
        <source>Warning from %1</source>
        <translation>%1からの警告</translation>
    </message>
    <message>
        <source>The GDB server could not listen on %1.</source>
        <translation>GDB サーバーは %1 で待ち受けられませんでした。</translation>
    </message>
    <message>
        <source>GDB has connected.</source>
        <translation>GDB が接続しました。</translation>
    </message>
    <message>
        <source>GDB has left.</source>
        <translation>GDB が切断しました。</translation>
    </message>
    <message>
        <source>The GDB server listens on %1.</source>
        <translation>GDB サーバーは %1 で待ち受けています。</translation>
    </message>
    <message>
        <source>The GDB server listens on %1.
Stop it?</source>
        <translation>GDB サーバーは %1 で待ち受けています。
止めますか?</translation>
    </message>
    <message>
        <source>GDB Server</source>
        <translation>GDB サーバー</translation>
    </message>
    <message>
        <source>Let GDB connect at [host:]port (localhost when no host is given).
Whoever reaches the port controls the machine completely.</source>
        <translation>GDB の接続を [ホスト:]ポート で受け付けます (ホストを省けば localhost)。
このポートに届く人はだれでもマシンを完全に操作できます。</translation>
    </message>
    <message>
        <source>&quot;%1&quot; is not a port or a host:port.</source>
        <translation>「%1」はポートでも ホスト:ポート でもありません。</translation>
    </message>
    <message>
        <source>Stopped in the debugger</source>
        <translation>デバッガで停止中</translation>
    </message>
</context>
<context>
    <name>mivoda::MemoryWindow</name>
    <message>
        <source>Memory</source>
        <translation>メモリ</translation>
    </message>
    <message>
        <source>Address</source>
        <translation>アドレス</translation>
    </message>
    <message>
        <source>Follow</source>
        <translation>追従</translation>
    </message>
    <message>
        <source>(none)</source>
        <translation>(なし)</translation>
    </message>
    <message>
        <source>Read device registers</source>
        <translation>デバイスレジスタを読む</translation>
    </message>
    <message>
        <source>Some device registers change when they are read</source>
        <translation>読むだけで変わるデバイスレジスタがあります</translation>
    </message>
    <message>
        <source>Text</source>
        <translation>テキスト</translation>
    </message>
    <message>
        <source>An address is a hexadecimal number up to FFFFFF.</source>
        <translation>アドレスはFFFFFFまでの16進数です。</translation>
    </message>
    <message>
        <source>The machine refused the write at %1.</source>
        <translation>%1 への書き込みは受け付けられませんでした。</translation>
    </message>
    <message>
        <source>A byte is two hexadecimal digits.</source>
        <translation>1バイトは16進数2桁です。</translation>
    </message>
</context>
<context>
    <name>mivoda::MfpModel</name>
    <message>
        <source>GPIP0 (RTC alarm)</source>
        <translation>GPIP0 (RTCアラーム)</translation>
    </message>
    <message>
        <source>GPIP1 (EXPON)</source>
        <translation>GPIP1 (EXPON)</translation>
    </message>
    <message>
        <source>GPIP2 (POW SW)</source>
        <translation>GPIP2 (電源スイッチ)</translation>
    </message>
    <message>
        <source>GPIP3 (OPM)</source>
        <translation>GPIP3 (OPM)</translation>
    </message>
    <message>
        <source>Timer D</source>
        <translation>タイマーD</translation>
    </message>
    <message>
        <source>Timer C</source>
        <translation>タイマーC</translation>
    </message>
    <message>
        <source>GPIP4 (V-DISP)</source>
        <translation>GPIP4 (V-DISP)</translation>
    </message>
    <message>
        <source>GPIP5</source>
        <translation>GPIP5</translation>
    </message>
    <message>
        <source>Timer B</source>
        <translation>タイマーB</translation>
    </message>
    <message>
        <source>Transmit error</source>
        <translation>送信エラー</translation>
    </message>
    <message>
        <source>Transmit buffer empty</source>
        <translation>送信バッファ空</translation>
    </message>
    <message>
        <source>Receive error</source>
        <translation>受信エラー</translation>
    </message>
    <message>
        <source>Receive buffer full</source>
        <translation>受信バッファフル</translation>
    </message>
    <message>
        <source>Timer A</source>
        <translation>タイマーA</translation>
    </message>
    <message>
        <source>GPIP6 (CRTC raster)</source>
        <translation>GPIP6 (CRTCラスター)</translation>
    </message>
    <message>
        <source>GPIP7 (H-SYNC)</source>
        <translation>GPIP7 (H-SYNC)</translation>
    </message>
    <message>
        <source>Timers</source>
        <translation>タイマー</translation>
    </message>
    <message>
        <source>stopped</source>
        <translation>停止</translation>
    </message>
    <message>
        <source>event count</source>
        <translation>イベントカウント</translation>
    </message>
    <message>
        <source>pulse width, prescale %1</source>
        <translation>パルス幅測定, プリスケール %1</translation>
    </message>
    <message>
        <source>delay, prescale %1</source>
        <translation>ディレイ, プリスケール %1</translation>
    </message>
    <message>
        <source>Timer %1</source>
        <translation>タイマー%1</translation>
    </message>
    <message>
        <source>reload %1, %2 counts left</source>
        <translation>リロード値 %1, 残り %2 カウント</translation>
    </message>
    <message>
        <source>reload %1</source>
        <translation>リロード値 %1</translation>
    </message>
    <message>
        <source>Interrupts</source>
        <translation>割り込み</translation>
    </message>
    <message>
        <source>vectors %1-%2, %3</source>
        <translation>ベクタ %1-%2, %3</translation>
    </message>
    <message>
        <source>end of interrupt by software</source>
        <translation>ソフトウェアで割り込み終了</translation>
    </message>
    <message>
        <source>automatic end of interrupt</source>
        <translation>自動で割り込み終了</translation>
    </message>
    <message>
        <source>pending</source>
        <translation>保留中</translation>
    </message>
    <message>
        <source>in service</source>
        <translation>処理中</translation>
    </message>
    <message>
        <source>masked</source>
        <translation>マスク中</translation>
    </message>
    <message>
        <source>enabled</source>
        <translation>許可</translation>
    </message>
    <message>
        <source>disabled</source>
        <translation>禁止</translation>
    </message>
    <message>
        <source>Keyboard receiver</source>
        <translation>キーボード受信</translation>
    </message>
    <message>
        <source>Received byte</source>
        <translation>受信バイト</translation>
    </message>
    <message>
        <source>not yet read</source>
        <translation>未読</translation>
    </message>
    <message>
        <source>read</source>
        <translation>読み出し済み</translation>
    </message>
    <message>
        <source>Keyboard queue</source>
        <translation>キーボードキュー</translation>
    </message>
    <message>
        <source>empty</source>
        <translation>空</translation>
    </message>
    <message>
        <source>holds bytes</source>
        <translation>データあり</translation>
    </message>
    <message>
        <source>Registers</source>
        <translation>レジスタ</translation>
    </message>
</context>
<context>
    <name>mivoda::MidiPage</name>
    <message>
        <source>Use MIDI</source>
        <translation>MIDIを使用する</translation>
    </message>
    <message>
        <source>(the first port found)</source>
        <translation>(最初に見つかったポート)</translation>
    </message>
    <message>
        <source>%1 (not found)</source>
        <translation>%1 (見つかりません)</translation>
    </message>
    <message>
        <source>LA (MT-32)</source>
        <translation>LA音源</translation>
    </message>
    <message>
        <source>General MIDI (GM)</source>
        <translation>GM音源</translation>
    </message>
    <message>
        <source>Roland GS</source>
        <translation>GS音源</translation>
    </message>
    <message>
        <source>Yamaha XG</source>
        <translation>XG音源</translation>
    </message>
    <message>
        <source>Reset the MIDI module with the machine</source>
        <translation>リセット時にMIDI音源もリセットする</translation>
    </message>
    <message>
        <source>Use tone mapping</source>
        <translation>音色マッピングを使用する</translation>
    </message>
    <message>
        <source>Browse...</source>
        <translation>参照</translation>
    </message>
    <message>
        <source>Choose a tone map file</source>
        <translation>音色設定ファイルの選択</translation>
    </message>
    <message>
        <source>MIMPI tone map files (*.def)</source>
        <translation>MIMPI Tone Mapping File (*.def)</translation>
    </message>
    <message>
        <source>All files (*.*)</source>
        <translation>すべてのファイル (*.*)</translation>
    </message>
    <message>
        <source>Output port</source>
        <translation>出力ポート</translation>
    </message>
    <message>
        <source>Module type</source>
        <translation>音源の種類</translation>
    </message>
    <message>
        <source>Tone mapping</source>
        <translation>音色マッピング</translation>
    </message>
    <message>
        <source>Switching MIDI on or off takes effect at the next start.</source>
        <translation>MIDIの使用の切り替えは次回の起動から有効になります。</translation>
    </message>
</context>
<context>
    <name>mivoda::MiscPage</name>
    <message>
        <source>Show the floppy status bar in a window</source>
        <translation>ウィンドウモードでFDDステータスバーを表示する</translation>
    </message>
    <message>
        <source>Show the floppy status in full screen</source>
        <translation>フルスクリーンモードでFDDステータスを表示する</translation>
    </message>
    <message>
        <source>Hard disks (SASI)</source>
        <translation>HDD (SASI) ドライブ</translation>
    </message>
    <message>
        <source>Browse...</source>
        <translation>参照</translation>
    </message>
    <message>
        <source>Warn before booting from SRAM, and check the SRAM for viruses</source>
        <translation>SRAMブートの警告とSRAMウイルスチェックを行う</translation>
    </message>
    <message>
        <source>Long file names on the host drives (WinDrv)</source>
        <translation>WinDrvで長いファイル名を使用する</translation>
    </message>
    <message>
        <source>Leave floppy drives out of the host drives (WinDrv)</source>
        <translation>WinDrvでフロッピードライブを除外する</translation>
    </message>
    <message>
        <source>Host folders for WinDrv (each becomes a drive, in this order)</source>
        <translation>WinDrvで使うフォルダ（上から順にドライブになります）</translation>
    </message>
    <message>
        <source>Add...</source>
        <translation>追加</translation>
    </message>
    <message>
        <source>Remove</source>
        <translation>削除</translation>
    </message>
    <message>
        <source>Up</source>
        <translation>上へ</translation>
    </message>
    <message>
        <source>Down</source>
        <translation>下へ</translation>
    </message>
    <message>
        <source>Choose a folder for WinDrv</source>
        <translation>WinDrvで使うフォルダの選択</translation>
    </message>
    <message>
        <source>The hard disk and WinDrv settings take effect at the next reset.</source>
        <translation>HDDとWinDrvの設定は次回のリセットから有効になります。</translation>
    </message>
</context>
<context>
    <name>mivoda::MousePage</name>
    <message>
        <source>Mouse speed</source>
        <translation>マウスの速度</translation>
    </message>
    <message>
        <source>Speed</source>
        <translation>速度</translation>
    </message>
</context>
<context>
    <name>mivoda::OpmModel</name>
    <message>
        <source>off</source>
        <translation>オフ</translation>
    </message>
    <message>
        <source>release</source>
        <translation>リリース</translation>
    </message>
    <message>
        <source>sustain</source>
        <translation>サステイン</translation>
    </message>
    <message>
        <source>decay</source>
        <translation>ディケイ</translation>
    </message>
    <message>
        <source>attack</source>
        <translation>アタック</translation>
    </message>
    <message>
        <source>Chip</source>
        <translation>チップ</translation>
    </message>
    <message>
        <source>Timer flags</source>
        <translation>タイマーフラグ</translation>
    </message>
    <message>
        <source>timer A %1, timer B %2</source>
        <translation>タイマーA %1, タイマーB %2</translation>
    </message>
    <message>
        <source>ADPCM clock %1 MHz</source>
        <translation>ADPCMクロック %1 MHz</translation>
    </message>
    <message>
        <source>floppy drives forced ready</source>
        <translation>フロッピードライブ強制レディ</translation>
    </message>
    <message>
        <source>Channel %1</source>
        <translation>チャンネル%1</translation>
    </message>
    <message>
        <source>L</source>
        <translation>L</translation>
    </message>
    <message>
        <source>R</source>
        <translation>R</translation>
    </message>
    <message>
        <source>Algorithm</source>
        <translation>アルゴリズム</translation>
    </message>
    <message>
        <source>feedback %1, output %2</source>
        <translation>フィードバック %1, 出力 %2</translation>
    </message>
    <message>
        <source>none</source>
        <translation>なし</translation>
    </message>
    <message>
        <source>octave %1 %2</source>
        <translation>オクターブ %1 %2</translation>
    </message>
    <message>
        <source>%1, level %2, key %3</source>
        <translation>%1, レベル %2, キー %3</translation>
    </message>
</context>
<context>
    <name>mivoda::PaletteModel</name>
    <message>
        <source>front</source>
        <translation>手前</translation>
    </message>
    <message>
        <source>middle</source>
        <translation>中間</translation>
    </message>
    <message>
        <source>back</source>
        <translation>奥</translation>
    </message>
    <message>
        <source>middle (3)</source>
        <translation>中間 (3)</translation>
    </message>
    <message>
        <source>Video controller</source>
        <translation>ビデオコントローラ</translation>
    </message>
    <message>
        <source>%1 colours%2</source>
        <translation>%1 色%2</translation>
    </message>
    <message>
        <source>, 1024 x 1024</source>
        <translation>, 1024 x 1024</translation>
    </message>
    <message>
        <source>sprites %1, text %2, graphic %3; pages front to back %4</source>
        <translation>スプライト %1, テキスト %2, グラフィック %3; ページ (手前から) %4</translation>
    </message>
    <message>
        <source>graphic %1</source>
        <translation>グラフィック %1</translation>
    </message>
    <message>
        <source>graphic 1024</source>
        <translation>グラフィック 1024</translation>
    </message>
    <message>
        <source>text</source>
        <translation>テキスト</translation>
    </message>
    <message>
        <source>sprites</source>
        <translation>スプライト</translation>
    </message>
    <message>
        <source>shown: %1%2</source>
        <translation>表示: %1%2</translation>
    </message>
    <message>
        <source>nothing</source>
        <translation>なし</translation>
    </message>
</context>
<context>
    <name>mivoda::PaletteWindow</name>
    <message>
        <source>Palette</source>
        <translation>パレット</translation>
    </message>
    <message>
        <source>Graphic</source>
        <translation>グラフィック</translation>
    </message>
    <message>
        <source>Text and sprites</source>
        <translation>テキストとスプライト</translation>
    </message>
    <message>
        <source>%1: %2</source>
        <translation>%1: %2</translation>
    </message>
</context>
<context>
    <name>mivoda::RomSetup</name>
    <message>
        <source>%1 Error</source>
        <translation>%1 エラー</translation>
    </message>
    <message>
        <source>You can choose the IPL ROM image now: it is copied into that folder.</source>
        <translation>ここで IPL ROM イメージを選ぶこともできます (このフォルダにコピーします)。</translation>
    </message>
    <message>
        <source>&amp;Choose the ROM Image...</source>
        <translation>ROM イメージを選ぶ(&amp;C)...</translation>
    </message>
    <message>
        <source>&amp;Quit</source>
        <translation>終了(&amp;Q)</translation>
    </message>
    <message>
        <source>Choose the X68000&apos;s IPL ROM image</source>
        <translation>X68000 の IPL ROM イメージの選択</translation>
    </message>
    <message>
        <source>ROM images (*.dat *.rom *.bin)</source>
        <translation>ROM イメージ (*.dat *.rom *.bin)</translation>
    </message>
    <message>
        <source>All files (*)</source>
        <translation>すべてのファイル (*)</translation>
    </message>
    <message>
        <source>&quot;%1&quot; cannot serve as the IPL ROM image.
%2</source>
        <translation>「%1」は IPL ROM イメージとして使えません。
%2</translation>
    </message>
    <message>
        <source>The IPL ROM image could not be copied into %1.
%2</source>
        <translation>IPL ROM イメージを %1 にコピーできませんでした。
%2</translation>
    </message>
</context>
<context>
    <name>mivoda::SettingsDialog</name>
    <message>
        <source>Mivoda Settings</source>
        <translation>Mivodaの行動設定</translation>
    </message>
    <message>
        <source>Keyboard</source>
        <translation>キーボード</translation>
    </message>
    <message>
        <source>Joystick</source>
        <translation>ジョイスティック</translation>
    </message>
    <message>
        <source>Mouse</source>
        <translation>マウス</translation>
    </message>
    <message>
        <source>Other</source>
        <translation>その他</translation>
    </message>
    <message>
        <source>Host Keys</source>
        <translation>ホストのキー</translation>
    </message>
</context>
<context>
    <name>mivoda::ShortcutCaptureDialog</name>
    <message>
        <source>Shortcut</source>
        <translation>ショートカット</translation>
    </message>
    <message>
        <source>Press the keys for &quot;%1&quot;.
(Esc cancels, Backspace leaves it without a key.)</source>
        <translation>「%1」のキーを押してください。
(Esc でキャンセル、Backspace でキーなし)</translation>
    </message>
</context>
<context>
    <name>mivoda::SoundPage</name>
    <message>
        <source>Sampling rate</source>
        <translation>サンプリングレート</translation>
    </message>
    <message>
        <source>No sound</source>
        <translation>サウンド無し</translation>
    </message>
    <message>
        <source>Buffer and volumes</source>
        <translation>バッファと音量</translation>
    </message>
    <message>
        <source>Buffer size</source>
        <translation>バッファサイズ</translation>
    </message>
    <message>
        <source>ADPCM volume</source>
        <translation>ADPCM音量</translation>
    </message>
    <message>
        <source>FM volume</source>
        <translation>FM音量</translation>
    </message>
    <message>
        <source>Mercury volume</source>
        <translation>Mercury音量</translation>
    </message>
    <message>
        <source>Warn when the sound output cannot be used</source>
        <translation>サウンドが使えないときに警告を表示する</translation>
    </message>
    <message>
        <source>The sampling rate and the buffer size take effect at the next start.</source>
        <translation>サンプリングレートとバッファサイズは次回の起動から有効になります。</translation>
    </message>
</context>
<context>
    <name>mivoda::SpriteModel</name>
    <message>
        <source>Controller</source>
        <translation>コントローラ</translation>
    </message>
    <message>
        <source>Display</source>
        <translation>表示</translation>
    </message>
    <message>
        <source>Resolution</source>
        <translation>解像度</translation>
    </message>
    <message>
        <source>BG tiles %1 x %1</source>
        <translation>BGタイル %1 x %1</translation>
    </message>
    <message>
        <source>Display position</source>
        <translation>表示位置</translation>
    </message>
    <message>
        <source>BG%1</source>
        <translation>BG%1</translation>
    </message>
    <message>
        <source>map %1, scroll %2, %3</source>
        <translation>マップ %1, スクロール %2, %3</translation>
    </message>
    <message>
        <source>Sprites shown: %1</source>
        <translation>表示中のスプライト: %1</translation>
    </message>
    <message>
        <source>pattern %1, colour %2, priority %3%4</source>
        <translation>パターン %1, カラー %2, 優先度 %3%4</translation>
    </message>
    <message>
        <source>, flipped</source>
        <translation>, 反転</translation>
    </message>
</context>
<context>
    <name>mivoda::TraceDialog</name>
    <message>
        <source>Trace</source>
        <translation>トレース</translation>
    </message>
    <message>
        <source>&amp;Browse ...</source>
        <translation>参照(&amp;B) ...</translation>
    </message>
    <message>
        <source>&amp;File</source>
        <translation>ファイル(&amp;F)</translation>
    </message>
    <message>
        <source>Instructions only</source>
        <translation>命令のみ</translation>
    </message>
    <message>
        <source>With I/O register accesses</source>
        <translation>I/Oレジスタアクセスも</translation>
    </message>
    <message>
        <source>With every bus access</source>
        <translation>すべてのバスアクセスも</translation>
    </message>
    <message>
        <source>&amp;Bus</source>
        <translation>バス(&amp;B)</translation>
    </message>
    <message>
        <source>at once</source>
        <translation>すぐに</translation>
    </message>
    <message>
        <source>&amp;Start at</source>
        <translation>開始アドレス(&amp;S)</translation>
    </message>
    <message>
        <source>when stopped from the menu</source>
        <translation>メニューで止めるまで</translation>
    </message>
    <message>
        <source>S&amp;top at</source>
        <translation>終了アドレス(&amp;T)</translation>
    </message>
    <message>
        <source>no limit</source>
        <translation>制限なし</translation>
    </message>
    <message>
        <source>&amp;Instructions</source>
        <translation>命令数(&amp;I)</translation>
    </message>
    <message>
        <source>Start &amp;Trace</source>
        <translation>トレース開始(&amp;T)</translation>
    </message>
    <message>
        <source>Trace file</source>
        <translation>トレースファイル</translation>
    </message>
    <message>
        <source>Choose the file the trace goes to.</source>
        <translation>トレースを書き込むファイルを選んでください。</translation>
    </message>
    <message>
        <source>An address is a hexadecimal number up to FFFFFF.</source>
        <translation>アドレスはFFFFFFまでの16進数です。</translation>
    </message>
</context>
<context>
    <name>mivoda::Translations</name>
    <message>
        <source>en</source>
        <translation>ja</translation>
    </message>
</context>
</TS>

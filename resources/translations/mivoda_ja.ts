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
    <name>mivoda::Translations</name>
    <message>
        <source>en</source>
        <translation>ja</translation>
    </message>
</context>
</TS>

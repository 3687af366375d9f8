/*
 * Holds the program's texts in English and Japanese and gives messages in the current language.
 * Fixed labels sit in one table, addressed by row. Messages sit in a second one, where the English
 * text itself is the key: ZTMessage looks up a template and fills in its arguments, while
 * ZTLocalizeText takes a sentence that is already filled, finds the template it fits, and
 * translates it together with the texts inside it. Both share one index, built from the message
 * table at first use, and both read ZTCurrentLanguage at each call. A text that matches no row
 * keeps its English wording.
 */
#include "app/ZTLocalization.h"

#include <iterator>
#include <string_view>
#include <unordered_map>

// ZTMessage and ZTLocalizeText compare this with ENGLISH and use Japanese for anything else, so it
// should be set through ZTSetLanguage, which stores one of the two languages. Strings made before
// a change stay as they are, and whoever keeps them has to make them again.
int32_t ZTCurrentLanguage = ZTLanguage::ENGLISH;

// Row r takes two neighbouring strings, English at 2r and Japanese at 2r + 1: row 7 is "Save" at
// 14 and its translation at 15. The rows have to stay in the order of the ZTText constants. A
// single string left out shifts everything after it by one, and since the array's size is fixed,
// the compiler accepts this and leaves the last element empty. Equal English texts have separate
// rows where the Japanese may differ, such as "View" in rows 40 and 94, so a label can't be looked
// up by its English text.
const std::string ZTLocalizedText[ZTText::ROW_COUNT * 2] = {
    "Language", "言語", // 0 LANGUAGE
    "File", "ファイル", // 1 FILE
    "New", "新規プロジェクト", // 2 NEW
    "New from Template", "テンプレートから新規作成", // 3 NEW_FROM_TEMPLATE
    "Open", "開く", // 4 OPEN
    "Open Recent", "最近使った項目を開く", // 5 OPEN_RECENT
    "Clear Menu", "メニューを消去", // 6 CLEAR_MENU
    "Save", "保存", // 7 SAVE
    "Save As", "名前を付けて保存", // 8 SAVE_AS
    "Load Buffer", "バッファを読み込む", // 9 LOAD_BUFFER
    "Save Buffer", "バッファを保存", // 10 SAVE_BUFFER
    "Filename", "ファイル名", // 11 FILENAME
    "New Project", "新規プロジェクト", // 12 NEW_PROJECT
    "Open Files", "ファイルを開く", // 13 OPEN_FILES
    "Templates", "テンプレート", // 14 TEMPLATES
    "Projects", "プロジェクト", // 15 PROJECTS
    "Export", "書き出し", // 16 EXPORT
    "Export XML", "XMLを書き出す", // 17 EXPORT_XML
    "Quit Zentrope", "Zentropeを終了", // 18 QUIT_ZENTROPE
    "Edit", "編集", // 19 EDIT
    "Undo", "取り消す", // 20 UNDO
    "Redo", "やり直す", // 21 REDO
    "Cut", "カット", // 22 CUT
    "Copy", "コピー", // 23 COPY
    "Paste", "ペースト", // 24 PASTE
    "Delete", "削除", // 25 DELETE
    "Overwrite", "上書き", // 26 OVERWRITE
    "Actions", "アクション", // 27 ACTIONS
    "Select All", "すべてを選択", // 28 SELECT_ALL
    "Find", "検索", // 29 FIND
    "Find and Replace", "検索と置換", // 30 FIND_AND_REPLACE
    "Find Next", "次を検索", // 31 FIND_NEXT
    "Find Previous", "前を検索", // 32 FIND_PREVIOUS
    "Format", "書式", // 33 FORMAT_MENU
    "Font", "フォント", // 34 FONT
    "Font Size", "フォントサイズ", // 35 FONT_SIZE
    "Tab Size", "タブサイズ", // 36 TAB_SIZE
    "Size", "サイズ", // 37 SIZE
    "Bigger", "大きく", // 38 BIGGER
    "Smaller", "小さく", // 39 SMALLER
    "View", "表示", // 40 VIEW_MENU
    "Show Tab Bar", "タブを表示", // 41 SHOW_TAB_BAR
    "Hide Tab Bar", "タブバーを隠す", // 42 HIDE_TAB_BAR
    "Show Message Panel", "メッセージパネルを表示", // 43 SHOW_MESSAGE_PANEL
    "Hide Message Panel", "メッセージパネルを隠す", // 44 HIDE_MESSAGE_PANEL
    "Auto Hide", "自動的に隠す", // 45 AUTO_HIDE
    "Show Keyboard Toolbar", "キーボードツールバーを表示", // 46 SHOW_KEYBOARD_TOOLBAR
    "Stack", "重ねる", // 47 STACK
    "Split Vertical", "垂直分割", // 48 SPLIT_VERTICAL
    "Split Horizontal", "水平分割", // 49 SPLIT_HORIZONTAL
    "Help", "ヘルプ", // 50 HELP
    "Zentrope Help", "Zentropeヘルプ", // 51 ZENTROPE_HELP
    "Contact Us", "お問い合わせ", // 52 CONTACT_US
    "Copy Debug Information", "デバッグ情報をコピー", // 53 COPY_DEBUG_INFORMATION
    "Examples", "サンプル", // 54 EXAMPLES
    "Check for Updates...", "アップデートを確認...", // 55 CHECK_FOR_UPDATES
    "Updates", "アップデート", // 56 UPDATES
    "What's new", "新機能", // 57 WHATS_NEW
    "About Zentrope", "Zentropeについて", // 58 ABOUT_ZENTROPE
    "Window Layout", "ウインドウ構成", // 59 WINDOW_LAYOUT
    "Experimental", "試験的", // 60 EXPERIMENTAL
    "Requires restart", "要再起動", // 61 REQUIRES_RESTART
    "User interface scale", "ユーザインターフェイススケール", // 62 USER_INTERFACE_SCALE
    "Graphics API", "グラフィックスAPI", // 63 GRAPHICS_API
    "Renderer", "レンダラー", // 64 RENDERER
    "Name", "名前", // 65 NAME
    "Project", "プロジェクト", // 66 PROJECT
    "Pass", "パース", // 67 PASS
    "Passes", "パース", // 68 PASSES
    "Remove Pass", "パースを削除", // 69 REMOVE_PASS
    "Add Pass", "パースを追加", // 70 ADD_PASS
    "Render", "レンダー", // 71 RENDER
    "Render Pass", "レンダーパース", // 72 RENDER_PASS
    "Render Passes", "レンダーパース", // 73 RENDER_PASSES
    "Remove Render Pass", "レンダーパースを削除", // 74 REMOVE_RENDER_PASS
    "Add Render Pass", "レンダーパースを追加", // 75 ADD_RENDER_PASS
    "Compute Pass", "コンピュートパース", // 76 COMPUTE_PASS
    "Compute Passes", "コンピュートパース", // 77 COMPUTE_PASSES
    "Remove Compute Pass", "コンピュートパースを削除", // 78 REMOVE_COMPUTE_PASS
    "Add Compute Pass", "コンピュートパースを追加", // 79 ADD_COMPUTE_PASS
    "Shader Stage", "シェーダーステージ", // 80 SHADER_STAGE
    "Shader Stages", "シェーダーステージ", // 81 SHADER_STAGES
    "Parameter", "パラメーター", // 82 PARAMETER
    "Parameters", "パラメーター", // 83 PARAMETERS
    "Remove Parameter", "パラメーターを削除", // 84 REMOVE_PARAMETER
    "Add Parameter", "パラメーターを追加", // 85 ADD_PARAMETER
    "Vertex", "頂点", // 86 VERTEX
    "Fragment", "フラグメント", // 87 FRAGMENT
    "Tess.Control", "テッセ‥制御", // 88 TESS_CONTROL
    "Tess.Eval", "テッセ‥評価", // 89 TESS_EVAL
    "Geometry", "ジオメトリ", // 90 GEOMETRY
    "Compute", "コンピュート", // 91 COMPUTE
    "Transform", "変換", // 92 TRANSFORM
    "Model", "モデル", // 93 MODEL
    "View", "ビュー", // 94 VIEW_MATRIX
    "Projection", "投影", // 95 PROJECTION
    "Orthographic", "正射影", // 96 ORTHOGRAPHIC
    "Perspective", "透視投影", // 97 PERSPECTIVE
    "Z Near", "Zニア", // 98 Z_NEAR
    "Z Far", "Zファー", // 99 Z_FAR
    "Scale", "拡大縮小", // 100 SCALE
    "Rotate", "回転", // 101 ROTATE
    "Translate", "移動", // 102 TRANSLATE
    "Eye", "視点", // 103 EYE
    "Center", "注視点", // 104 VIEW_CENTER
    "Up", "上方向", // 105 UP
    "Reset", "リセット", // 106 RESET
    "Render Target", "レンダーターゲット", // 107 RENDER_TARGET
    "Render State", "レンダーステート", // 108 RENDER_STATE
    "Color Mask", "カラーマスク", // 109 COLOR_MASK
    "Depth Test", "深度テスト", // 110 DEPTH_TEST
    "Comparison", "比較", // 111 COMPARISON
    "Blending", "ブレンド", // 112 BLENDING
    "Back-face Culling", "背面カリング", // 113 BACK_FACE_CULLING
    "Front Face", "表面", // 114 FRONT_FACE
    "Clockwise", "時計回り", // 115 CLOCKWISE
    "Counterclockwise", "反時計回り", // 116 COUNTERCLOCKWISE
    "Variable", "変数", // 117 VARIABLE
    "Type", "型", // 118 NOISE_TYPE
    "Pass Type", "パースの種類", // 119 PASS_TYPE
    "Primitive", "プリミティブ", // 120 PRIMITIVE
    "Type", "プリミティブ型", // 121 PRIMITIVE_TYPE
    "Instances", "インスタンス", // 122 INSTANCES
    "Threads", "スレッド", // 123 THREADS
    "Groups", "グループ", // 124 GROUPS
    "Value", "値", // 125 VALUE
    "Image", "イメージ", // 126 IMAGE
    "Resolution", "解像度", // 127 RESOLUTION
    "Width", "幅", // 128 WIDTH
    "Height", "高さ", // 129 HEIGHT
    "Preview", "プレビュー", // 130 PREVIEW
    "Enabled", "オン", // 131 ENABLED
    "Disabled", "オフ", // 132 DISABLED
    "Locked", "ロック", // 133 LOCKED
    "Watch File", "ファイルを監視", // 134 WATCH_FILE
    "Internal Display", "内部ディスプレイ", // 135 INTERNAL_DISPLAY
    "External Display", "外部ディスプレイ", // 136 EXTERNAL_DISPLAY
    "Output", "最終画像", // 137 OUTPUT_IMAGE
    "Editor", "エディター画像", // 138 EDITOR_IMAGE
    "Combined", "合成画像", // 139 COMBINED
    "Local Sharing", "ローカル共有", // 140 LOCAL_SHARING
    "Enable Syphon Server", "Syphonサーバーを有効にする", // 141 ENABLE_SYPHON_SERVER
    "Enable Spout Server (OpenGL only)", "Spoutサーバーを有効にする（OpenGLのみ）", // 142 ENABLE_SPOUT_SERVER
    "Scaling", "スケーリング", // 143 SCALING
    "Anti-Aliasing", "アンチエイリアス", // 144 ANTI_ALIASING
    "Background", "背景色", // 145 BACKGROUND
    "Overscan", "オーバースキャン", // 146 OVERSCAN
    "Toggle Editor", "エディターの切り替え", // 147 TOGGLE_EDITOR
    "Toggle Kontrol Panel", "コントロールパネルの切り替え", // 148 TOGGLE_KONTROL_PANEL
    "Toggle Interface", "インターフェースの切り替え", // 149 TOGGLE_INTERFACE
    "Toggle Mapping Panel", "マッピングパネルの切り替え", // 150 TOGGLE_MAPPING_PANEL
    "Toggle Full Screen", "フルスクリーンの切り替え", // 151 TOGGLE_FULL_SCREEN
    "Settings", "設定", // 152 SETTINGS
    "Preferences", "環境設定", // 153 PREFERENCES
    "General", "一般", // 154 GENERAL
    "Editor", "エディター", // 155 EDITOR
    "Appearance", "外観", // 156 APPEARANCE
    "Editor Background", "エディターの背景", // 157 EDITOR_BACKGROUND
    "Text Shadow", "文字の陰影", // 158 TEXT_SHADOW
    "Text Background", "文字の背景", // 159 TEXT_BACKGROUND
    "Highlight Current Line", "現在の行", // 160 HIGHLIGHT_CURRENT_LINE
    "Pulse", "パルス", // 161 PULSE
    "Indicate Error Line", "エラー行を表示", // 162 INDICATE_ERROR_LINE
    "Gutter", "ガター", // 163 GUTTER
    "Line Numbers", "行番号", // 164 LINE_NUMBERS
    "Behaviour", "動作", // 165 BEHAVIOUR
    "Word Wrap", "ワードラップ", // 166 WORD_WRAP
    "Code Completion", "コード補完", // 167 CODE_COMPLETION
    "Code Highlighting", "構文の強調表示", // 168 CODE_HIGHLIGHTING
    "Text Padding", "テキストの周囲", // 169 TEXT_PADDING
    "Top", "上", // 170 TOP
    "Bottom", "下", // 171 BOTTOM
    "Left", "左", // 172 LEFT
    "Right", "右", // 173 RIGHT
    "Scrollbars", "スクロールバー", // 174 SCROLLBARS
    "Vertical", "垂直", // 175 VERTICAL
    "Horizontal", "水平", // 176 HORIZONTAL
    "Auto", "自動", // 177 AUTO
    "Always", "表示", // 178 ALWAYS
    "Never", "隠す", // 179 NEVER
    "Output", "出力", // 180 OUTPUT_PAGE
    "Fit", "フィット", // 181 FIT
    "Fill", "フィル", // 182 FILL
    "Stretch", "ストレッチ", // 183 STRETCH
    "Center", "センター", // 184 SCALING_CENTER
    "Shader", "シェーダー", // 185 SHADER
    "Evaluation", "実行", // 186 EVALUATION
    "Validation", "検証", // 187 VALIDATION
    "Pre-driver validation", "ドライバ前検証", // 188 PRE_DRIVER_VALIDATION
    "Manual", "手動", // 189 MANUAL
    "Immediate", "自動", // 190 IMMEDIATE
    "Delayed", "延期", // 191 DELAYED
    "Color", "色", // 192 COLOR
    "Red", "赤", // 193 RED
    "Green", "緑", // 194 GREEN
    "Blue", "青", // 195 BLUE
    "Alpha", "アルファ", // 196 ALPHA
    "Audio", "オーディオ", // 197 AUDIO
    "Driver", "ドライバー", // 198 DRIVER
    "Output", "出力", // 199 AUDIO_OUTPUT
    "Output channels", "出力チャンネル", // 200 OUTPUT_CHANNELS
    "Input", "入力", // 201 INPUT
    "Input channels", "入力チャンネル", // 202 INPUT_CHANNELS
    "Sample rate", "サンプルレート", // 203 SAMPLE_RATE
    "Latency", "レイテンシー", // 204 LATENCY
    "<< none >>", "<< なし >>", // 205 NONE_ITEM
    "Test", "テスト", // 206 TEST
    "%s samples (%s ms)", "%s サンプル (%s ミリ秒)", // 207 SAMPLES_MS
    "MIDI", "MIDI", // 208 MIDI
    "Virtual Ports", "仮想ポート", // 209 VIRTUAL_PORTS
    "Create MIDI input", "入力ポートを作成", // 210 CREATE_MIDI_INPUT
    "Create MIDI output", "出力ポートを作成", // 211 CREATE_MIDI_OUTPUT
    "Inputs", "入力ポート", // 212 INPUTS
    "Outputs", "出力ポート", // 213 OUTPUTS
    "OSC", "OSC", // 214 OSC
    "Properties", "プロパティ", // 215 PROPERTIES
    "Credits", "クレジット", // 216 CREDITS
    "License Agreement", "使用許諾契約", // 217 LICENSE_AGREEMENT
    "Privacy Policy", "プライバシーポリシー", // 218 PRIVACY_POLICY
    "Acknowledgements", "謝辞", // 219 ACKNOWLEDGEMENTS
    "Support", "サポート", // 220 SUPPORT
    "Social", "ソーシャル", // 221 SOCIAL
    "User Manual", "ユーザーマニュアル", // 222 USER_MANUAL
    "Re-open last project on startup", "起動時に前回のプロジェクトを開く", // 223 REOPEN_LAST_PROJECT
    "Automatically check for updates", "自動でアプデートを確認", // 224 AUTOMATICALLY_CHECK_FOR_UPDATES
    "Update available", "アップデートがあります", // 225 UPDATE_AVAILABLE
    "Send anonymous usage statistics", "匿名で使用状況統計を送信", // 226 SEND_ANONYMOUS_USAGE_STATISTICS
    "Enable debug logging", "デバッグログ", // 227 ENABLE_DEBUG_LOGGING
    "Show logs", "ログファイルを表示", // 228 SHOW_LOGS
    "The project has been modified!\nDo you want to save your changes?", "プロジェクトが変更されています。\n変更を保存しますか？", // 229 PROJECT_MODIFIED_QUESTION
    "Warning", "警告", // 230 WARNING
    "Save", "保存する", // 231 SAVE_ANSWER
    "Cancel", "キャンセル", // 232 CANCEL
    "Close", "閉じる", // 233 CLOSE
    "Don't Save", "保存しない", // 234 DONT_SAVE
    "Done", "完了", // 235 DONE
    "OK", "OK", // 236 OK
    "Back", "戻る", // 237 BACK
    "Import", "読み込む", // 238 IMPORT
    "Gain", "ゲイン", // 239 GAIN
    "Low", "低域", // 240 LOW
    "Mid", "中域", // 241 MID
    "High", "高域", // 242 HIGH
    "Low Gain", "低域ゲイン", // 243 LOW_GAIN
    "Mid Gain", "中域ゲイン", // 244 MID_GAIN
    "High Gain", "高域ゲイン", // 245 HIGH_GAIN
    "Unknown", "不明", // 246 UNKNOWN
    "BETA VERSION", "BETA VERSION", // 247 BETA_VERSION
    "Year", "年", // 248 YEAR
    "Month", "月", // 249 MONTH
    "Day", "日", // 250 DAY
    "Time", "時刻", // 251 TIME
    "Hour", "時", // 252 HOUR
    "Minute", "分", // 253 MINUTE
    "Second", "秒", // 254 SECOND
    "sec.", "秒", // 255 SEC_SHORT
    "Millisecond", "ミリ秒", // 256 MILLISECOND
    "Control", "コントロール", // 257 CONTROL
    "Loop", "ループ", // 258 LOOP
    "Speed", "速度", // 259 SPEED
    "Position", "位置", // 260 POSITION
    "Access", "アクセス", // 261 ACCESS
    "Read", "読み込み", // 262 READ
    "Write", "書き込み", // 263 WRITE
    "Read/Write", "読み書き", // 264 READ_WRITE
    "Variant", "種類", // 265 VARIANT
    "Sampler", "サンプラー", // 266 SAMPLER
    "Normalize", "正規化", // 267 NORMALIZE
    "Depth", "深度", // 268 DEPTH
    "Format", "フォーマット", // 269 FORMAT
    "Clear Color", "クリアカラー", // 270 CLEAR_COLOR
    "Clear Depth", "クリア深度", // 271 CLEAR_DEPTH
    "Clear Value", "クリア値", // 272 CLEAR_VALUE
    "Wrap", "ラップ", // 273 WRAP
    "Filter", "フィルタ", // 274 FILTER
    "Attachment", "アタッチメント", // 275 ATTACHMENT
    "Server", "サーバー", // 276 SERVER
    "None", "なし", // 277 NONE
    "Range", "範囲", // 278 RANGE
    "Start", "開始", // 279 RANGE_START
    "End", "終了", // 280 END
    "Spectrum", "スペクトラム", // 281 SPECTRUM
    "Split", "分割", // 282 SPLIT
    "Decay", "減衰", // 283 DECAY
    "Channel", "チャネル", // 284 CHANNEL
    "Gamepad", "ゲームパッド", // 285 GAMEPAD
    "Previous", "前", // 286 PREVIOUS
    "Project Resolution", "プロジェクトの解像度", // 287 PROJECT_RESOLUTION
    "Project Resolution / 2", "プロジェクトの解像度 / 2", // 288 PROJECT_RESOLUTION_HALF
    "Custom", "カスタム", // 289 CUSTOM
    "Invert", "反転", // 290 INVERT
    "Seed", "シード", // 291 SEED
    "Interpolation", "補間", // 292 INTERPOLATION
    "Frequency", "周波数", // 293 FREQUENCY
    "Octaves", "オクターブ", // 294 OCTAVES
    "Fractal Type", "フラクタルの種類", // 295 FRACTAL_TYPE
    "Cell Return", "セルの戻り値", // 296 CELL_RETURN
    "Cell Distance", "セルの距離", // 297 CELL_DISTANCE
    "Lacunarity", "ラクナリティ", // 298 LACUNARITY
    "Drag", "ドラッグ", // 299 DRAG
    "Start", "開始位置", // 300 MOUSE_START
    "Source", "ソース", // 301 SOURCE
    "Default Input", "標準の入力", // 302 DEFAULT_INPUT
    "File Player", "ファイルプレーヤー", // 303 FILE_PLAYER
    "Changes trigger re-compilation immediately", "自動で実行", // 304 RECOMPILE_IMMEDIATELY
    "%s triggers re-compilation", "%s で実行", // 305 RECOMPILE_ON_KEY
    "Changes trigger re-compilation after %s second", "%s 秒後に実行", // 306 RECOMPILE_DELAYED
    "Port", "ポート", // 307 PORT
    "Advertise using Zeroconf", "Zeroconfで告知", // 308 ADVERTISE_USING_ZEROCONF
    "Comments", "コメント", // 309 COMMENTS
    "Author", "作者", // 310 AUTHOR
    "Show", "表示", // 311 SHOW
    "Show after loading", "読み込み後に表示", // 312 SHOW_AFTER_LOADING
    "Checking for Updates...", "アップデートを確認中...", // 313 UPDATE_CHECKING_TITLE
    "Update Error", "アップデートエラー", // 314 UPDATE_ERROR_TITLE
    "A new version of %s is available", "%sの新しいバージョンがあります", // 315 UPDATE_FOUND_TITLE
    "You're up to date", "最新の状態です", // 316 UPDATE_NOTFOUND_TITLE
    "An error occurred while retrieving update information.\nPlease try again later.", "アップデート情報の取得中にエラーが発生しました。\nしばらくしてからもう一度お試しください。", // 317 UPDATE_ERROR_MESSAGE
    "%s version %s is now available - you have %s.", "%s %sが入手できます（使用中バージョンは%sです）。", // 318 UPDATE_FOUND_MESSAGE
    "%s %s is currently the newest version available.", "%s %sが現在の最新バージョンです。", // 319 UPDATE_NOTFOUND_MESSAGE
    "Download", "ダウンロード", // 320 DOWNLOAD
    "Are you sure you want to delete '%s'?\n\nThis item will be deleted immediately. You cannot undo this action.", "'%s' を削除してもよろしいですか？\n\nこの項目はすぐに削除されます。この操作は取り消せません。", // 321 DELETE_QUESTION
    "Are you sure you want to overwrite '%s'?\n\nThe item already exists and will be replaced. You cannot undo this action.", "'%s' を上書きしてもよろしいですか？\n\nこの項目は既に存在し、置き換えられます。この操作は取り消せません。", // 322 OVERWRITE_QUESTION
    "No audio device", "オーディオデバイスがありません", // 323 NO_AUDIO_DEVICE
    "Audio is switched off", "オーディオはオフです", // 324 AUDIO_OFF
    "This file cannot be played", "このファイルは再生できません", // 325 CANNOT_PLAY_FILE
    "This picture cannot be read", "この画像は読み込めません", // 326 CANNOT_READ_PICTURE
    "This model cannot be read", "このモデルは読み込めません", // 327 CANNOT_READ_MODEL
};

// Any number is accepted: whatever isn't JAPANESE selects English, so an unknown value needs no
// check by the caller.
void ZTSetLanguage(int64_t language)
{
    // The comparison uses all 64 bits, and what is stored is a constant, not the argument. A
    // number too large for the 32-bit variable therefore can't be cut down to one that happens to
    // mean Japanese.
    ZTCurrentLanguage = language == ZTLanguage::JAPANESE ? ZTLanguage::JAPANESE : ZTLanguage::ENGLISH;
}

// Messages, English then Japanese. A "%s" stands for an argument; an argument that is itself a text of this
// table (a reason inside a message) is given in the current language too.
const ZTMessageText ZTMessageTexts[] = {
    // Titles of boxes and dialogs.
    {"Error", "エラー"},
    {"Warning", "警告"},
    {"Overwrite File", "ファイルを上書き"},
    {"Save File", "ファイルを保存"},
    {"Open File", "ファイルを開く"},

    // Boxes.
    {"Could not open '%s': %s.\nThe open project stays as it was.",
     "「%s」を開けませんでした: %s。\n開いているプロジェクトはそのままです。"},
    {"Could not write '%s': %s.\nNothing was saved.", "「%s」に書き込めませんでした: %s。\n何も保存されていません。"},
    {"Could not open '%s': it holds no shader description that can be imported (the log says why).\nThe open "
     "project stays as it was.",
     "「%s」を開けませんでした: 読み込めるシェーダーの記述がありません（理由はログにあります）。\n開いているプロジェクトは"
     "そのままです。"},
    {"%s of the %s passes of '%s' are disabled: their render targets do not fit in the %s MiB that the render "
     "targets of all open projects may take.\nThe setting %s holds that budget.",
     "%s 個のパス（全 %s 個、プロジェクト「%s」）を無効にしました: そのレンダーターゲットが、開いているすべての"
     "プロジェクトのレンダーターゲットに使える %s MiB に収まりません。\nこの上限は設定 %s で決まります。"},
    {"Failed to initialize renderer!\nPlease contact us at\n%s",
     "レンダラーを初期化できませんでした。\nお問い合わせ先:\n%s"},
    {"Cannot open web-browser for URL '%s'", "URL「%s」をウェブブラウザで開けません"},

    // The message area of the shader editor.
    {"Compiling... %s s", "コンパイル中... %s 秒"},
    {"This shader takes too long to draw: %s", "このシェーダーは描画に時間がかかりすぎます: %s"},
    {"the driver did not get it ready to draw within %s s", "ドライバーが %s 秒以内に描画の準備を終えませんでした"},
    {"%s would take more than %s s (a %sx%s part of it did not end within %s ms)",
     "%sの描画に %s 秒より長くかかります（その %sx%s の部分が %s ミリ秒以内に終わりませんでした）"},
    {"%s would take about %s s (a %sx%s part of it took %s ms)",
     "%sの描画に約 %s 秒かかります（その %sx%s の部分に %s ミリ秒かかりました）"},
    {"a %sx%s frame", "%sx%s のフレーム"},
    {"drawing %s vertices %s times would take about %s s before any fragment (%s of them took %s ms)",
     "%s 個の頂点を %s 回描画すると、フラグメントの前だけで約 %s 秒かかります（そのうち %s 個に %s ミリ秒かかりました）"},
    {"drawing %s vertices %s times would take more than %s s before any fragment (%s of them did not end within %s ms)",
     "%s 個の頂点を %s 回描画すると、フラグメントの前だけで %s 秒より長くかかります（そのうち %s 個が %s ミリ秒以内に"
     "終わりませんでした）"},
    {"Image saved to '%s'", "画像を「%s」に保存しました"},
    {"No image saved: %s", "画像を保存できませんでした: %s"},
    {"Quitting once the pictures asked for are written...", "書き出し中の画像を書き終えてから終了します..."},
    {"no render context is current", "使えるレンダーコンテキストがありません"},
    {"the picture has no texture on the %s back end", "%s バックエンドに画像のテクスチャがありません"},
    {"the %s back end could not read the picture back", "%s バックエンドが画像を読み戻せませんでした"},
    {"the %s back end holds a picture of %sx%s with %s channels",
     "%s バックエンドの画像は %sx%s で、チャンネルが %s 個あります"},
    {"the %s back end read %s bytes back for a picture of %s values",
     "%s バックエンドが %s バイトを読み戻しましたが、画像の値は %s 個です"},
    {"Restored the unsaved project of the last run, which ended without a quit: %s %s, from '%s'. Save it to keep "
     "it.",
     "終了操作なしで終わった前回の実行から、保存されていなかったプロジェクトを復元しました: %s %s、「%s」から。残すには"
     "保存してください。"},
    {"pass", "パス"},
    {"passes", "パス"},
    {"Pass %s ('%s') took %s s to draw a frame, more than the %s s a frame may take. It draws its last program "
     "that drew in time; the editor keeps the text, and the next edit tries it again.",
     "パス %s（「%s」）はフレームの描画に %s 秒かかり、1 フレームに許される %s 秒を超えました。時間内に描画できた"
     "最後のプログラムで描画します。エディターのテキストはそのままで、次の編集でもう一度試します。"},
    {"Pass %s ('%s') took %s s to draw a frame, more than the %s s a frame may take. It is held back (not drawn) "
     "until its next edit, or until it is turned on again in the pass list.",
     "パス %s（「%s」）はフレームの描画に %s 秒かかり、1 フレームに許される %s 秒を超えました。次に編集するか、"
     "パスの一覧でもう一度オンにするまで、保留されます（描画されません）。"},
    {"Pass %s ('%s') is held back (not drawn): the last run ended while it drew a frame for more than %s s. Edit "
     "it, or turn it on again in the pass list, to draw it.",
     "パス %s（「%s」）は保留されています（描画されません）: 前回の実行は、このパスが %s 秒を超えてフレームを"
     "描画している間に終了しました。描画するには、編集するか、パスの一覧でもう一度オンにしてください。"},
    {"Pass %s ('%s') is held back (not drawn): the last run ended while it drew a new program for the first time. "
     "Edit it, or turn it on again in the pass list, to draw it.",
     "パス %s（「%s」）は保留されています（描画されません）: 前回の実行は、このパスが新しいプログラムを初めて"
     "描画している間に終了しました。描画するには、編集するか、パスの一覧でもう一度オンにしてください。"},
    {"%s invocations (groups times threads) are more than the %s a pass may run in a frame; it keeps %s.",
     "呼び出し %s 回（グループ数 × スレッド数）は、1 フレームでパスが実行できる %s 回を超えています。%s 回のままです。"},
    {"%s work groups are more than the %s a pass may run in a frame; it keeps %s.",
     "ワークグループ %s 個は、1 フレームでパスが実行できる %s 個を超えています。%s 個のままです。"},
    {"%s instances are more than the %s this pass may draw in a frame (%s vertices each, on a %s x %s target); it "
     "keeps drawing %s.",
     "インスタンス %s 個は、1 フレームでこのパスが描画できる %s 個を超えています（1 個あたり頂点 %s 個、%s × %s の"
     "ターゲット）。%s 個のまま描画します。"},
    {"%s instances are more than the %s this pass may draw in a frame (%s vertices each, on a %s x %s target); it "
     "draws %s.",
     "インスタンス %s 個は、1 フレームでこのパスが描画できる %s 個を超えています（1 個あたり頂点 %s 個、%s × %s の"
     "ターゲット）。%s 個を描画します。"},
    {"Cannot keep unsaved work in '%s': %s.", "保存していない作業を「%s」に残せません: %s。"},
    {"The file dialog cannot be shown: %s. Nothing is saved or opened.",
     "ファイルダイアログを表示できません: %s。何も保存も読み込みもしていません。"},
    {"The project is saved, but its unsaved copy '%s' cannot be removed: %s. The next start opens the saved project.",
     "プロジェクトは保存しましたが、保存前の控え「%s」を削除できません: %s。次回の起動では保存したプロジェクトを開きます。"},
    {"The unsaved project of the last run, '%s', is older than '%s', saved after it, which opens instead. The older "
     "copy is left where it is.",
     "前回の実行で保存されていなかったプロジェクト「%s」は、その後に保存された「%s」より古いため、そちらを開きます。古い控え"
     "はそのまま残してあります。"},
    {"The unsaved project of the last run, '%s', cannot be read: %s. It is kept as '%s'.",
     "前回の実行の保存されていないプロジェクト「%s」を読み込めません: %s。「%s」として残してあります。"},
    {"The unsaved project of the last run, '%s', cannot be read: %s. It cannot be kept under another name either "
     "(%s), so unsaved work is not kept.",
     "前回の実行の保存されていないプロジェクト「%s」を読み込めません: %s。別の名前で残すこともできない（%s）ため、"
     "保存していない作業は残されません。"},

    // Why the recorder saved no picture.
    {"cannot write '%s': %s", "「%s」に書き込めません: %s"},
    {"cannot make the folder '%s': %s", "フォルダー「%s」を作れません: %s"},
    {"neither a documents nor a pictures folder", "ドキュメントフォルダーもピクチャフォルダーもありません"},
    {"the picture cannot be encoded", "画像をエンコードできません"},
    {"the read-back gave %s bytes for a picture of %s values", "読み戻しで得たのは %s バイトで、画像の値は %s 個です"},
    {"the program is ending", "プログラムが終了するところです"},

    // Why a file cannot be written or read, in the system's words.
    {"No space left on device", "デバイスに空き領域がありません"},
    {"Read-only file system", "読み取り専用のファイルシステムです"},
    {"Permission denied", "アクセスが拒否されました"},
    {"No such file or directory", "そのようなファイルやディレクトリはありません"},
    {"Is a directory", "ディレクトリです"},
    {"Not a directory", "ディレクトリではありません"},
    {"Disk quota exceeded", "ディスク クォータを超えました"},
    {"File too large", "ファイルが大きすぎます"},
    {"Input/output error", "入出力エラーです"},
    {"Too many open files", "開いているファイルが多すぎます"},
    {"File exists", "ファイルがすでにあります"},

    // The import dialog and the mapping panel.
    {"Imported without %s image(s):", "読み込めなかった画像 %s 枚:"},
    {"Imported without %s pass(es):", "読み込めなかったパス %s 個:"},
    {"The description has no image pass.", "この記述には画像のパスがありません。"},
    {"UDP %s unavailable", "UDP %s は使用できません"},

    // Why a project cannot be opened.
    {"it is not a file that can be read", "読み込めるファイルではありません"},
    {"no such file; it is taken off the recent files", "そのファイルはありません。最近使った項目から外しました"},
    {"no such file", "そのファイルはありません"},
    {"it holds no project", "プロジェクトが入っていません"},
    {"no file was named", "ファイルが指定されていません"},
    {"it is larger than %s", "%s より大きいファイルです"},
    {"it cannot be decompressed: %s", "展開できません: %s"},
    {"it is empty", "空のファイルです"},
    {"its text is larger than %s", "テキストが %s より大きいです"},
    {"it is not a project: %s", "プロジェクトではありません: %s"},
    {"it holds no XML element", "XML の要素がありません"},
    {"it is %s; only UTF-8 %s are read", "%sです。UTF-8 の%sしか読み込めません"},
    {"project files", "プロジェクトファイル"},
    {"UTF-32 (little-endian)", "UTF-32（リトルエンディアン）"},
    {"UTF-32 (big-endian)", "UTF-32（ビッグエンディアン）"},
    {"UTF-16 (little-endian)", "UTF-16（リトルエンディアン）"},
    {"UTF-16 (big-endian)", "UTF-16（ビッグエンディアン）"},
    {"not UTF-8 (a zero byte at offset %s)", "UTF-8 ではありません（オフセット %s にゼロのバイトがあります）"},
    {"%s by its XML declaration", "XML 宣言によれば %s"},
    {"not UTF-8 (no UTF-8 character at offset %s)", "UTF-8 ではありません（オフセット %s に UTF-8 の文字がありません）"},
    {"document type declarations are not accepted", "文書型宣言は受け付けません"},
    {"too many elements", "要素が多すぎます"},
    {"elements nested too deeply", "要素の入れ子が深すぎます"},
    {"a tag, comment or declaration is longer than %s bytes", "タグ、コメントまたは宣言が %s バイトより長いです"},
    {"a text is longer than %s bytes", "テキストが %s バイトより長いです"},
    {"the file cannot be written", "ファイルに書き込めません"},

    // Why a file cannot be read: pictures, models and videos.
    {"the file cannot be opened", "ファイルを開けません"},
    {"the file cannot be opened: %s", "ファイルを開けません: %s"},
    {"the file cannot be read", "ファイルを読み込めません"},
    {"not a regular file", "通常のファイルではありません"},
    {"it is not a regular file", "通常のファイルではありません"},
    {"the file ends early", "ファイルが途中で終わっています"},
    {"out of memory", "メモリが足りません"},

    // Pictures.
    {"'%s' is not a picture in a format this program reads (JPEG, PNG, TGA, BMP, PSD, GIF, HDR, PIC)",
     "「%s」は、このプログラムが読み込める形式（JPEG、PNG、TGA、BMP、PSD、GIF、HDR、PIC）の画像ではありません"},
    {"not a picture in a format this program reads (JPEG, PNG, TGA, BMP, PSD, GIF, HDR, PIC)",
     "このプログラムが読み込める形式（JPEG、PNG、TGA、BMP、PSD、GIF、HDR、PIC）の画像ではありません"},
    {"the picture is %s pixels; at most %s a side and %s in all are read",
     "画像は %s 画素です。読み込めるのは一辺 %s 画素まで、全体で %s 画素までです"},
    {"the file's %s bytes cannot hold the %s pixels its %s header claims (that takes at least %s bytes)",
     "ファイルの %s バイトには、%s 画素（%s のヘッダーが示す大きさ）が収まりません（少なくとも %s バイト必要です）"},
    {"the picture needs %s MiB, and pictures may take %s MiB together (%s), of which %s MiB are taken",
     "画像に %s MiB 必要ですが、画像全体で使えるのは %s MiB（%s）で、そのうち %s MiB が使用中です"},
    {"the file changed since it was opened", "開いた後でファイルが変わりました"},
    {"the picture cannot be decoded", "画像をデコードできません"},
    {"the image decoder stopped", "画像デコーダーが止まりました"},
    {"asked for %s components", "%s 個の成分が求められました"},
    {"the %s decoder refuses it: %s", "%s デコーダーが受け付けません: %s"},
    {"it gives no reason", "理由は示されていません"},
    {"the %s decoder read another size or layout than the header gives",
     "%s デコーダーが、ヘッダーとは違うサイズか並びを読み取りました"},
    {"the %s header %s", "%s のヘッダーが%s"},
    {"ends early", "途中で終わっています"},
    {"does not start with its size chunk", "サイズのチャンクで始まっていません"},
    {"names a pixel layout that does not exist", "存在しない画素の並びを示しています"},
    {"names a pixel layout that is not read", "読み込めない画素の並びを示しています"},
    {"gives a size past 2^31", "2^31 を超えるサイズを示しています"},
    {"has more than %s segments", "%s 個を超えるセグメントを含んでいます"},
    {"ends before its first scan", "最初のスキャンの前で終わっています"},
    {"ends before its size", "サイズの前で終わっています"},
    {"has a broken segment", "壊れたセグメントを含んでいます"},
    {"has two frames", "フレームを二つ含んでいます"},
    {"ends in its frame", "フレームの途中で終わっています"},
    {"has a broken frame", "壊れたフレームを含んでいます"},
    {"starts a scan before its frame", "フレームの前でスキャンを始めています"},
    {"ends in its first scan", "最初のスキャンの途中で終わっています"},
    {"is of an unknown kind", "未知の種類です"},
    {"is of an unknown version", "未知のバージョンです"},
    {"is broken", "壊れています"},
    {"names a compression that is not read", "読み込めない圧縮方式を示しています"},
    {"names %s bits a pixel", "1 画素あたり %s ビットを示しています"},
    {"names %s bits a sample", "1 サンプルあたり %s ビットを示しています"},
    {"names %s channels for RGB", "RGB に %s チャンネルを示しています"},
    {"has no palette of 1 to 256 colours", "1〜256 色のパレットを含んでいません"},
    {"has an empty palette", "空のパレットを含んでいます"},
    {"ends before its pixel data", "画素データの前で終わっています"},
    {"is longer than 64 KiB", "64 KiB より長いです"},
    {"names no pixel format that is read", "読み込める画素形式を示していません"},
    {"names a pixel order that is not read", "読み込めない画素の順序を示しています"},
    {"has more than 10 packets", "10 個を超えるパケットを含んでいます"},
    {"names a packet that is not read", "読み込めないパケットを示しています"},
    {"names a packet of no channel", "チャンネルのないパケットを示しています"},
    {"the PNG's %schunk claims a length past 2^31", "PNG の %sチャンクが 2^31 を超える長さを示しています"},
    {"the PNG's %schunk claims %s bytes, more than the %s the file has left",
     "PNG の %sチャンクが %s バイトを示していますが、ファイルの残りは %s バイトです"},
    {"the PNG has more than %s chunks before its pixels", "PNG の画素の前に %s 個を超えるチャンクがあります"},
    {"the PNG decoder cannot start", "PNG デコーダーを起動できません"},
    {"the PNG decoder needs more memory than the picture's estimate leaves it",
     "PNG デコーダーが、画像の見積もりで残るより多くのメモリを必要としています"},
    {"its size is not the one its header gave", "サイズがヘッダーの示したものと違います"},
    {"its pixels are not laid out as its header gave", "画素の並びがヘッダーの示したものと違います"},
    {"arithmetic-coded JPEG is not read", "算術符号化の JPEG は読み込めません"},
    {"lossless and hierarchical JPEG are not read", "可逆符号化と階層符号化の JPEG は読み込めません"},
    {"JPEG of %s bits a sample is not read", "1 サンプルあたり %s ビットの JPEG は読み込めません"},
    {"JPEG of %s components is not read", "%s 成分の JPEG は読み込めません"},
    {"the JPEG has more than %s scans", "JPEG のスキャンが %s 個を超えています"},
    {"the JPEG has no scan of a component's base", "JPEG に成分の基本のスキャンがありません"},
    {"the JPEG's %s bytes of scans cannot hold the %s pixels its header claims",
     "JPEG のスキャンの %s バイトには、ヘッダーが示す %s 画素が収まりません"},
    {"the JPEG's size is not the one its header gave", "JPEG のサイズがヘッダーの示したものと違います"},
    {"the JPEG's components are not the ones its header gave", "JPEG の成分がヘッダーの示したものと違います"},
    {"the GIF's size is not the one its header gave", "GIF のサイズがヘッダーの示したものと違います"},
    {"the GIF holds no frame", "GIF にフレームがありません"},
    {"the GIF's first frame reaches past its canvas", "GIF の最初のフレームがキャンバスからはみ出しています"},
    {"the GIF has no colours", "GIF に色がありません"},
    {"run-length coded BMP is not read", "ランレングス符号化の BMP は読み込めません"},
    {"a BMP pixel names colour %s of a palette of %s", "BMP の画素が色 %s を示していますが、パレットは %s 色です"},
    {"a PSD that is not in RGB colour is not read", "RGB カラーでない PSD は読み込めません"},
    {"a PSD pixel's colour is darker than its alpha allows", "PSD の画素の色が、アルファの許すより暗くなっています"},
    {"the Radiance picture's pixel data ends early, %s", "Radiance 画像の画素データが%s途中で終わっています"},
    {"in its flat pixels", "平坦な画素の中で"},
    {"at the start of a scanline", "走査線の始まりで"},
    {"inside a run-length scanline", "ランレングスの走査線の中で"},
    {"the PIC picture's pixel data ends early or is broken", "PIC 画像の画素データが途中で終わっているか壊れています"},

    // Models.
    {"the file is larger than %s MiB", "ファイルが %s MiB より大きいです"},
    {"its content is not in a model format the program reads (%s)",
     "内容が、このプログラムの読み込めるモデル形式（%s）ではありません"},
    {"the importer cannot read it: %s", "インポーターが読み込めません: %s"},
    {"it has %s vertices and %s indices; at most %s and %s are read",
     "頂点が %s 個、インデックスが %s 個あります。読み込めるのは頂点 %s 個、インデックス %s 個までです"},
    {"the model reader cannot be started: %s", "モデルリーダーを起動できません: %s"},
    {"reading it took longer than %s s", "読み込みに %s 秒より長くかかりました"},
    {"the model reader crashed on it (%s)", "モデルリーダーがこのファイルで異常終了しました（%s）"},
    {"reading it needed more than %s MiB", "読み込みに %s MiB より多くのメモリが必要でした"},
    {"the model reader's answer is malformed: %s", "モデルリーダーの応答が不正です: %s"},
    {"the model reader ended with status %s", "モデルリーダーが状態 %s で終了しました"},
    {"something follows it", "応答の後ろに余計なデータが続いています"},
    {"it ended before its header", "ヘッダーの前で終わっています"},
    {"it does not begin as an answer", "応答の形で始まっていません"},
    {"it ended before the reason's length", "理由の長さの前で終わっています"},
    {"its reason is %s bytes long", "理由が %s バイトあります"},
    {"it ended inside the reason", "理由の途中で終わっています"},
    {"its kind is %s", "種類が %s です"},
    {"it ended before its counts", "個数の前で終わっています"},
    {"%s vertices, above the bound", "頂点が %s 個で、上限を超えています"},
    {"%s indices, above the bound", "インデックスが %s 個で、上限を超えています"},
    {"%s indices, not whole triangles", "インデックスが %s 個で、三角形の数になっていません"},
    {"its flags are %s", "フラグが %s です"},
    {"it ended inside the geometry", "形状データの途中で終わっています"},
    {"index %s names no vertex of %s", "インデックス %s は、%s 個のどの頂点も指していません"},

    // Videos.
    {"no frame came within %s s", "%s 秒以内にフレームが届きませんでした"},
    {"the file does not decode", "ファイルをデコードできません"},
    {"the file ends before its first frame", "最初のフレームの前でファイルが終わっています"},
    {"its frames are %s x %s pixels: %s", "フレームが %s x %s 画素です: %s"},
    {"Refused a stream %s: it is not one of the video formats the player offers",
     "ストリーム %s を拒否しました: プレーヤーが扱う動画形式ではありません"},
    {"Refused a stream of an unknown type: it is not one of the video formats the player offers",
     "種類の分からないストリームを拒否しました: プレーヤーが扱う動画形式ではありません"},
    {"the picture of %s x %s pixels is coded in frames of %s x %s pixels; at most %s a side and %s in all are read",
     "%s x %s 画素の画像が %s x %s 画素のフレームに符号化されています。読み込めるのは一辺 %s 画素まで、全体で %s 画素までです"},
    {"decoding its %s frames of %s x %s pixels: %s", "%s のフレーム（%s x %s 画素）をデコードするには: %s"},
    {"its %s frames cannot all be counted before they are decoded: %s",
     "%s のフレームをデコードの前にすべて数えることができません: %s"},
    {"a frame's header cannot be read", "フレームのヘッダーを読み取れません"},
    {"its frames' lengths run past their data", "フレームの長さがデータの終わりを越えています"},
    {"its frames are of a shape or mode the player does not decode",
     "フレームが、プレーヤーのデコードしない形状またはモードです"},
    {"its picture is larger than the frame it is coded in", "画像が、符号化されているフレームより大きいです"},
    {"its data is not in the form its stream declares", "データが、ストリームの宣言する形式になっていません"},
    {"its %s frames are sampled 4:4:0, which its decoder cannot give out",
     "%s のフレームは 4:4:0 でサンプリングされていて、デコーダーはこれを出力できません"},
    {"its %s decoder makes frames of %s x %s pixels in %s, more than the %s x %s pixels counted for it",
     "%s デコーダーが %s x %s 画素（%s）のフレームを作ります。数えておいた %s x %s 画素を超えています"},
    {"an unknown format", "不明な形式"},
    {"MPEG-4 part 2", "MPEG-4 パート 2"},
    {"Motion JPEG", "モーション JPEG"},
    {"there is no such file", "そのようなファイルはありません"},
    {"its content is none of the video formats the player offers", "内容が、プレーヤーの扱うどの動画形式でもありません"},
    {"it holds no video stream in a format the player offers", "プレーヤーの扱う形式の動画ストリームを含んでいません"},
    {"its video stream is damaged and does not decode", "動画ストリームが壊れていて、デコードできません"},
    {"the file is damaged: its streams cannot be read out of it",
     "ファイルが壊れています: ストリームを取り出せません"},
    {"its frames are in a form the player cannot show", "フレームが、プレーヤーの表示できない形式です"},
    {"the file is damaged: reading it stopped part way", "ファイルが壊れています: 読み込みが途中で止まりました"},

    // Opening files.
    {"%s, over the limit of %s", "%s で、上限の %s を超えています"},
    {"%s bytes, over the limit of %s bytes", "%s バイトで、上限の %s バイトを超えています"},
    {"larger than the limit of %s", "上限の %s より大きくなっています"},
    {"%s, not a regular file", "%sで、通常のファイルではありません"},
    {"a named pipe", "名前付きパイプ"},
    {"a folder", "フォルダー"},
    {"a device", "デバイス"},
    {"a socket", "ソケット"},
    {"a special file", "特殊なファイル"},
    {"neither its name nor its content is of a kind this program opens (projects, shader texts, pictures, "
     "videos, sounds and models)",
     "名前からも内容からも、このプログラムが開く種類（プロジェクト、シェーダーのテキスト、画像、動画、音声、モデル）"
     "のファイルではありません"},
};

// Taken from the array, so a new row is counted by itself. Such a row has to keep three rules. Its
// English text must equal, to the last character, what the caller gives to ZTMessage; how the
// source splits the literals doesn't matter, only the joined text. Both languages need the same
// number of placeholders. And the Japanese has to use the arguments in the English order, because
// Fill hands them out from left to right and a placeholder can't say which argument it wants.
const size_t ZTMessageTextCount = std::size(ZTMessageTexts);

namespace {

// The only placeholder that is recognised, and it has no escape: wherever these two characters
// stand in a row, they count as the place of an argument. Numbers must therefore be turned into
// strings before they are passed on.
constexpr std::string_view kPlaceholder = "%s";

// A row's English text cut at its placeholders: the texts around the arguments, one more than those.
struct MessageShape {
    // Index into ZTMessageTexts, from which Localize takes the Japanese text once this shape has
    // been chosen.
    size_t row;
    // These views point into the English texts of ZTMessageTexts and own nothing. They stay valid
    // because that table is constant and lives as long as the program. A shape made from a
    // temporary string would be left with dangling pieces.
    std::vector<std::string_view> pieces;
    // Bytes outside the arguments: of two shapes a text fits, the one that says more of it is its own.
    size_t said;
};

// The two ways to find a row: by its exact English text, and by the shape of a text whose
// arguments are already filled in. A row with placeholders is in both, since ZTMessage asks for
// the bare template and Localize meets the filled sentence.
struct MessageIndex {
    // From the whole English text, placeholders included, to the row's index. The keys are views
    // into ZTMessageTexts, and a lookup compares contents, so a caller's own string finds its row.
    std::unordered_map<std::string_view, size_t> rows;
    // Only rows with at least one placeholder are here, in table order. Each shape thus has two
    // pieces or more, which Fit relies on when it starts at piece 1.
    std::vector<MessageShape> shapes;
};

// Cuts a text at each placeholder and keeps empty pieces, so that n placeholders give n + 1
// pieces: "%s, over the limit of %s" becomes an empty piece, ", over the limit of " and another
// empty piece. The empty ones matter, because they tell that the text begins or ends with an
// argument. A text without placeholders comes back whole as one piece, so the result is never an
// empty list.
std::vector<std::string_view> Pieces(std::string_view text)
{
    std::vector<std::string_view> pieces;
    size_t start = 0;
    for (size_t at = text.find(kPlaceholder); at != std::string_view::npos; at = text.find(kPlaceholder, start)) {
        pieces.push_back(text.substr(start, at - start));
        // The search goes on behind the placeholder, so its two characters end up in no piece and
        // aren't counted in said.
        start = at + kPlaceholder.size();
    }
    // Pushed even when nothing is left. The last piece is what Fit compares with the end of a
    // text, and an empty one lets the last argument run to the end.
    pieces.push_back(text.substr(start));
    return pieces;
}

// Gives the index that ZTMessage and Localize share. It is never changed after it is built, so the
// references, views and shape pointers taken from it stay good until the program ends.
const MessageIndex& Index()
{
    // The language guarantees that a local static is initialised once, even when several threads
    // make the first call together: the others wait until the table is complete. Later calls only
    // read it, so no lock is needed.
    static const MessageIndex index = [] {
        MessageIndex built;
        for (size_t row = 0; row < ZTMessageTextCount; ++row) {
            const std::string_view english = ZTMessageTexts[row].english;
            // emplace doesn't replace an entry that is there already. If two rows had the same
            // English text, the first would answer for both and the second row's Japanese would
            // not be found this way.
            built.rows.emplace(english, row);
            std::vector<std::string_view> pieces = Pieces(english);
            // One piece means no placeholder. Such a text can only be matched as a whole, which
            // the map does, so it needs no shape.
            if (pieces.size() == 1)
                continue;
            size_t said = 0;
            // This sum has to come before the pieces are moved into the shape below, since the
            // vector must not be relied on to hold them afterwards.
            for (std::string_view piece : pieces)
                said += piece.size();
            built.shapes.push_back({row, std::move(pieces), said});
        }
        return built;
    }();
    return index;
}

// Texts quote names from outside, which may repeat a shape's pieces many times over: each shape gets this many
// tries of a place for a piece, and a text it cannot fit within them is not its own.
constexpr size_t kMaxFitSteps = 4096;

// The arguments from piece on, the rest of the text starting with the first of them: each as short as a
// fit of the whole allows.
bool Fit(const std::vector<std::string_view>& pieces, size_t piece, std::string_view rest,
         std::vector<std::string_view>& arguments, size_t& steps)
{
    // The budget is counted over the whole recursion for one shape, not for each level, as steps
    // is passed by reference. When it reaches 0, every pending level fails in turn and the shape
    // counts as not fitting, even if a fit might still have been found.
    if (steps == 0)
        return false;
    --steps;
    // piece has to be a valid index. Localize starts at 1, having compared piece 0 with the start
    // of the text itself, and each deeper call goes one further until the last piece is handled
    // below.
    const std::string_view next = pieces[piece];
    if (piece + 1 == pieces.size()) {
        // The last piece must stand at the very end, not just somewhere in the rest; otherwise a
        // sentence that goes on after the template's last words would be accepted and its tail
        // lost. An empty last piece matches whatever the rest is.
        if (!rest.ends_with(next))
            return false;
        // All that stands before the closing piece belongs to the last argument, even if that
        // piece also occurs earlier in it. For "it is not a project: %s" the closing piece is
        // empty, so the argument is everything after the colon and space. It may also be an empty
        // view.
        arguments.push_back(rest.substr(0, rest.size() - next.size()));
        return true;
    }
    // Tries the places of this piece from left to right. For "the %s header %s" and the text "the
    // PNG header is broken", the rest is "PNG header is broken". The piece " header " is found at
    // 3, which makes "PNG" the first argument, and the next call takes "is broken" as the second.
    // Starting again at found + 1 means that overlapping places are tried too.
    for (size_t found = rest.find(next); found != std::string_view::npos; found = rest.find(next, found + 1)) {
        // Added before the deeper call, so that the arguments stand in the order of the text,
        // which is the order Fill uses them in.
        arguments.push_back(rest.substr(0, found));
        if (Fit(pieces, piece + 1, rest.substr(found + next.size()), arguments, steps))
            return true;
        // Takes back this level's argument before the next place is tried. A call that fails has
        // thus left the list as it found it, and the level above can rely on the last entry being
        // its own.
        arguments.pop_back();
    }
    return false;
}

// Puts the arguments into a template one after another, so {"640", "480"} turns "a %sx%s frame"
// into "a 640x480 frame". With "640" alone the result is "a 640x%s frame", and arguments beyond
// the last placeholder are ignored. Only the template is searched for placeholders, never the
// result, so an argument that contains "%s" itself, such as a file name, goes in unchanged and
// doesn't use up the next argument.
std::string Fill(std::string_view text, const std::vector<std::string>& arguments)
{
    std::string filled;
    size_t next = 0;
    size_t start = 0;
    for (size_t at = text.find(kPlaceholder); at != std::string_view::npos; at = text.find(kPlaceholder, start)) {
        filled.append(text.substr(start, at - start));
        // A placeholder without its argument stays, for a caller that fills it later.
        filled += next < arguments.size() ? std::string_view(arguments[next++]) : kPlaceholder;
        start = at + kPlaceholder.size();
    }
    // The text after the last placeholder. If there was no placeholder, start is still 0 and this
    // copies the whole template.
    filled.append(text.substr(start));
    return filled;
}

// Reasons nest a few deep ("its frames are ...: the budget ..."); a bound keeps a text made to nest from
// costing more.
constexpr int kMaxNesting = 8;

// Translates a finished English text whose template isn't known. It tries an exact row first and
// then the best fitting shape, whose arguments go through this function again, because a reason
// inside a message may be a row of its own. "the PNG header names 3 bits a pixel" gives the
// arguments "PNG" and "names 3 bits a pixel". The first has no row and stays; the second fits
// "names %s bits a pixel" with "3". The Japanese texts are then put together from the inside out.
// depth is 0 for the outermost text.
std::string Localize(std::string_view text, int depth)
{
    // Arguments can be empty: "Image saved to ''" yields one. There is nothing to look up then.
    if (text.empty())
        return {};
    const MessageIndex& index = Index();
    // An exact row needs no fitting and wins over each shape, so short words such as "pass" or "a
    // folder" are settled here without going through the list.
    if (const auto row = index.rows.find(text); row != index.rows.end())
        return ZTMessageTexts[row->second].japanese;
    // Points into the shapes of the static index, which doesn't grow any more, so the pointer
    // stays valid after the loop. Null means that no shape has fitted yet.
    const MessageShape* best = nullptr;
    std::vector<std::string_view> found;
    // Goes through all the shapes and doesn't stop at the first fit, since a later row may cover
    // more of the text with its own words.
    for (const MessageShape& shape : index.shapes) {
        // Two cheap tests come before the search. A shape with no more text of its own than the
        // best one can't win, so of two equal ones the earlier row is kept. A wrong beginning
        // rules a shape out at once; a shape that begins with an argument has an empty first piece
        // and passes this test for any text.
        if ((best && shape.said <= best->said) || !text.starts_with(shape.pieces.front()))
            continue;
        std::vector<std::string_view> arguments;
        // Set anew for each shape, so one that uses up its tries doesn't take any from those after
        // it.
        size_t steps = kMaxFitSteps;
        // The first piece was compared above, so it is cut off here and Fit begins with piece 1 at
        // the start of the first argument.
        if (Fit(shape.pieces, 1, text.substr(shape.pieces.front().size()), arguments, steps)) {
            best = &shape;
            // The arguments belong to this shape, so they are replaced together with best. They
            // are views into text, which the caller keeps alive until this function returns.
            found = std::move(arguments);
        }
    }
    // No row and no shape: the text is returned as it came. This is how names, numbers and
    // messages from elsewhere pass through unchanged, and it is also what ends the recursion for
    // most arguments.
    if (!best)
        return std::string(text);
    std::vector<std::string> arguments;
    // The outermost text has depth 0 and its arguments 1, up to 8. The arguments of a text at
    // depth 8 are copied in as they are, so a sentence nested more deeply keeps its innermost part
    // in English while everything around it is translated.
    for (std::string_view argument : found)
        arguments.push_back(depth < kMaxNesting ? Localize(argument, depth + 1) : std::string(argument));
    // The translated arguments keep the English order, so the Japanese row must have its
    // placeholders in that order as well.
    return Fill(ZTMessageTexts[best->row].japanese, arguments);
}

} // namespace

// Makes a message from a template and its arguments: "UDP %s unavailable" with "9000" gives "UDP
// 9000 unavailable", or the Japanese row with 9000 in its place. The arguments go in untranslated.
// One that is itself a text of the table, such as the reason in "Could not write '%s': %s.", has
// to come from ZTMessage or ZTLocalizeText first, or it stays English inside a Japanese sentence.
std::string ZTMessage(const std::string& english, const std::vector<std::string>& arguments)
{
    const MessageIndex& index = Index();
    // Searched with the placeholders still in it. A sentence that already has its arguments isn't
    // found here and is meant for ZTLocalizeText.
    const auto row = index.rows.find(english);
    // A template without a row is filled in English too, so a message that has not been entered in
    // the table still reaches the user with its arguments.
    if (ZTCurrentLanguage == ZTLanguage::ENGLISH || row == index.rows.end())
        return Fill(english, arguments);
    return Fill(ZTMessageTexts[row->second].japanese, arguments);
}

// For texts that arrive finished, where the caller no longer has the template. In Japanese, "the
// file cannot be opened: Permission denied" fits "the file cannot be opened: %s", and "Permission
// denied" is then found as a row of its own, so both halves are translated.
std::string ZTLocalizeText(const std::string& text)
{
    // In English the text is returned before anything is searched, so the cost of fitting shapes
    // arises only in Japanese.
    return ZTCurrentLanguage == ZTLanguage::ENGLISH ? text : Localize(text, 0);
}

#!/usr/bin/env python3
"""The check of the window's texts refuses each planted text that has no Japanese form, naming it, passes
the planted texts that have one, and passes the repository itself."""
import importlib.util
import os
import subprocess
import sys
import tempfile

SCRIPT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts", "check_texts.py")

TABLE = '''const std::string ZTLocalizedText[ZTText::ROW_COUNT * 2] = {
    "Language", "言語", // 0 LANGUAGE
};
const ZTMessageText ZTMessageTexts[] = {
    {"Error", "エラー"},
    {"Could not write '%s'.\\nNothing was saved.", "「%s」に書き込めませんでした。\\n何も保存されていません。"},
    {"the %s header %s", "%s のヘッダーが%s"},
    {"ends early", "途中で終わっています"},
};
'''

CASES = [
    # (file, text, the text the check names, or None when it passes)
    ("src/app/a.cpp", 'v::Platform::ShowMessageBox(ZTMessage("Error"), ZTMessage("Could not write \'%s\'.\\nNothing '
     'was saved.", {path}));\n', None),
    ("src/app/a.cpp", 'v::Platform::ShowMessageBox("Error", text);\n', "'Error'"),
    ("src/app/a.cpp", 'v::Platform::ShowMessageBox(ZTMessage("Error"), ZTMessage("Nothing to see"));\n',
     "no Japanese form: 'Nothing to see'"),
    ("src/ui/a.cpp", 'label->SetText(ZTLocalize(ZTText::LANGUAGE));\nlabel->SetText("%02d:%02d");\n', None),
    ("src/ui/a.cpp", 'editor->SetMessages("Compiling... " + seconds);\n', "'Compiling... '"),
    ("src/ui/a.cpp", 'auto* label = new v::GUILabel("Press me");\n', "'Press me'"),
    ("src/ui/a.cpp", 'mStatus->SetText(Poco::format("%s / %s", a, b));\n', None),
    ("src/ui/a.cpp", 'mStatus->SetText(Poco::format("%s files left", a));\n', "'%s files left'"),
    ("v/video/native/v_AVPlayer_GST.cpp",
     'mLogger.error("the stream went missing");\nreason = std::string("the ") + format + " header " + what;\n'
     'Broken(reason, "PNG", "ends early");\n', None),
    ("v/video/native/v_AVPlayer_GST.cpp", 'mFailReason = "the stream went missing";\n',
     "'the stream went missing'"),
    ("v/gpu/resources/v_ImageFormats.cpp", 'return Broken(reason, "PNG", "names a colour nobody knows");\n',
     "'names a colour nobody knows'"),
    # A file refused before it is read.
    ("v/core/files/v_Util.cpp", 'throw Poco::OpenFileException(path, kind + ", ends early");\n', None),
    ("v/core/files/v_Util.cpp", 'throw Poco::ReadFileException(path, size + ", far over the limit");\n',
     "', far over the limit'"),
]


def load_check():
    spec = importlib.util.spec_from_file_location("check_texts", SCRIPT)
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    return module


def main():
    check = load_check()
    failures = 0
    for path, text, named in CASES:
        with tempfile.TemporaryDirectory() as root:
            # The table and the planted file.
            for name, contents in ((check.TABLE, TABLE), (path, text)):
                full = os.path.join(root, name)
                os.makedirs(os.path.dirname(full), exist_ok=True)
                with open(full, "w", encoding="utf-8") as handle:
                    handle.write(contents)
            result = subprocess.run([sys.executable, SCRIPT, "--root", root], capture_output=True, text=True)
            passed = result.returncode == 0
            if passed != (named is None) or (named is not None and named not in result.stdout):
                failures += 1
                print(f"FAIL {path}: {text!r}: expected {'pass' if named is None else named}, got "
                      f"{result.returncode}: {result.stdout}")
    # And every text of the repository has its Japanese form.
    result = subprocess.run([sys.executable, SCRIPT], capture_output=True, text=True)
    if result.returncode != 0:
        failures += 1
        print("FAIL repository:\n" + result.stdout)
    print(f"{len(CASES) + 1 - failures} passed, {failures} failed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())

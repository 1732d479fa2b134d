"""Translations in other alphabets, and a user's language file from before an upgrade. On a
Russian desktop Lexmill takes a Russian language cloned from English with a translated menu
caption, saves it in the desktop's code page (1251), and Kanterix on that desktop shows the caption
as typed once the language is chosen. On a Polish desktop the same with Polish letters (1250);
there a Russian text typed into the table is named, with its letters, before anything is saved,
and the file stays as it was. An installed Kanterix whose user saved Main.lng before an upgrade
shows the captions the copy lacks from the shipped file, not "NULL"."""

import os
import sys

import harness as H
import programs as P

SETTINGS_KEY = "TMenuItem(Setup1.Caption)"
DESKTOPS = [
    # (desktop, its code page, language, translated caption of the Settings menu)
    ("ru_RU.UTF-8", "cp1251", "Русский", "Настройки"),
    ("pl_PL.UTF-8", "cp1250", "Polski", "Zapisz łaska"),
]


def translate_on(j, desktop, codepage, language, caption):
    """Lexmill on that desktop: English cloned as the language, the Settings menu's caption
    translated and saved; Kanterix on that desktop shows it once the language is chosen."""
    j.extra_env["LANG"] = desktop
    kanterix_exe = j.program_folder(j.built("app/Kanterix"), shipped=("Language", "DefaultConfig"),
                                    into=f"kanterix-{language}")
    path = os.path.join(os.path.dirname(kanterix_exe), "Language", "Main.lng")

    j.step(f"Lexmill on a {desktop} desktop: {language} typed and saved")
    lexmill = P.Lexmill(j, j.program_folder(j.built("lexmill/Lexmill"),
                                            into=f"lexmill-{language}"))
    lexmill.open(path)
    lexmill.find_key(SETTINGS_KEY)
    lexmill.focus_table()
    lexmill.right()
    lexmill.clone_language(language)
    lexmill.right()
    lexmill.edit_current(caption)
    P.wait_shown(lexmill.window, caption)
    lexmill.save(path)
    languages, entries = P.read_lng(path, codepage)
    H.check(languages == ["English", language], f"Main.lng holds the languages {languages}")
    H.check(entries[SETTINGS_KEY][1] == caption,
            f"Main.lng holds '{entries[SETTINGS_KEY][1]}' where '{caption}' was typed")
    lexmill.process.end()

    # The Settings dialog lists the languages of its own file: the language is added there too
    # (its texts the English ones).
    settings = os.path.join(os.path.dirname(path), "Settings.lng")
    names, texts = P.read_lng(settings)
    P.write_lng(settings, names + [language], [(k, t + [t[0]]) for k, t in texts.items()],
                codepage)

    j.step(f"Kanterix on a {desktop} desktop: {language} chosen")
    kanterix = P.Kanterix(j, kanterix_exe)
    dialog = kanterix.settings()
    kanterix.choose_language(dialog, 1, language)  # English, the language
    dialog.shot(f"{language}-chosen")
    kanterix.ok(dialog)
    P.wait_shown(kanterix.window, caption, role="menu item")
    kanterix.window.shot(f"kanterix-{language}")
    kanterix.process.end()
    return path


def another_alphabet_is_said(j, path):
    """Lexmill on the Polish desktop: a Russian text typed, Save names it and writes nothing."""
    j.step("Lexmill on the Polish desktop: a Russian text is named before saving")
    with open(path, "rb") as f:
        kept = f.read()
    lexmill = P.Lexmill(j, j.program_folder(j.built("lexmill/Lexmill"), into="lexmill"))
    lexmill.open(path)
    lexmill.find_key(SETTINGS_KEY)
    lexmill.focus_table()
    lexmill.right()
    lexmill.edit_current("Да")
    lexmill.choose(P.Lexmill.MENU_SAVE)
    P.answer_file_dialog(j, lexmill.window, path)
    P.acknowledge(j, lexmill.window, "alphabet-refused",
                  says=r"The language file keeps its texts in code page windows-1250 of this "
                       r"desktop, which has no place for these letters:\n"
                       r"\"TMenuItem\(Setup1\.Caption\)\" in English: Д а\n"
                       r"Nothing was saved\. Texts of another alphabet are saved on a desktop in a "
                       r"language of that alphabet\.")
    with open(path, "rb") as f:
        H.check(f.read() == kept, "the language file changed although nothing was saved")
    P.wait_shown(lexmill.window, "Да")
    lexmill.process.end()


def older_copy(j):
    j.step("Installed Kanterix: the user's Main.lng from before an upgrade")
    j.extra_env.pop("LANG", None)
    executable = P.installed(j, "app/Kanterix", "prefix")
    shipped = os.path.join(j.out_dir, "prefix", "share", "kanterix", "Language", "Main.lng")
    languages, entries = P.read_lng(shipped)
    H.check(entries[SETTINGS_KEY] == ["Settings"], f"Main.lng ships {entries[SETTINGS_KEY]}")
    copy = os.path.join(j.home, "data", "kanterix", "Language", "Main.lng")
    os.makedirs(os.path.dirname(copy))
    older = [(k, t) for k, t in entries.items() if k != SETTINGS_KEY]
    older = [(k, ["Datei" if k == "TMenuItem(File1.Caption)" else t[0]]) for k, t in older]
    P.write_lng(copy, languages, older)
    kanterix = P.Kanterix(j, executable)
    P.wait_shown(kanterix.window, "Settings", role="menu item")
    shown = [name for name, _ in kanterix.window.menu_items()]
    kanterix.window.shot("older-copy")
    H.check("NULL" not in shown and "Datei" in shown, f"the menu bar shows {shown}")
    kanterix.process.end()


def journey(j):
    translate_on(j, *DESKTOPS[0])
    another_alphabet_is_said(j, translate_on(j, *DESKTOPS[1]))
    older_copy(j)


if __name__ == "__main__":
    sys.exit(H.main("translations_alphabets", journey))

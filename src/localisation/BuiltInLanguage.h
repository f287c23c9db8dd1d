#pragma once
// The English language file that the program carries in its resources, made from the text
// kept in res/Languages/English.lng. The "Languages" folder beside the program belongs to the
// companion, which keeps its own English.lng there, so the program ships no language file: a
// fresh install without the companion has none, and the program writes the English one from
// these texts at its first start. The settings window then shows English, and its messages
// stand at their fixed positions in "AdvancedStrings".
#include <string>

// The built-in English file as it is written: UTF-16 LE with a byte-order mark, CR LF after
// every line.
std::string BuiltInLanguageFile();

// Writes the built-in English file to FileName when FileName names the language file taken by
// default ("English.lng", letter case ignored) and nothing of that name exists yet, or only an
// empty file (what a write cut short leaves). The file appears complete in one step, so a kill
// at any moment leaves it complete or absent. A file with content is never touched, and a
// missing file of another language is left to the localiser. True when the file was written; a
// failed write leaves no file behind and raises Exception.
bool CreateMissingLanguageFile(const std::wstring& FileName);

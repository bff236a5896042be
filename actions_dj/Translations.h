// The current language: a text for every text id, and a label and a hint for every skin
// action (the vocabularies of actions_dj/ActionVocabulary.h), filled from a language file.
//
// The tables are read by any thread (the render thread fetches labels and hints while it
// draws) and replaced by LoadLanguage on the main thread, also while the program runs (the
// settings dialog switches languages). A load reads the whole file first and then applies it
// in one step under the tables' writer lock, so a reader sees either the old or the new
// wording of a text, never a value being replaced. Getters return copies.
#pragma once

#include "common/QVString.h"

// Every value is "" until a language file sets it. Ids outside the tables give "".
QVString getTextName(int id);        // id 0-273
QVString getLabelName(int action);   // action index 0-639
QVString getHintName(int action);    // action index 0-639

// Fills the tables from a language file: "string" elements by text id, "label" and "hint"
// elements by action name; entries the file does not name keep their value. False, with the
// tables unchanged, when the file is missing, does not parse or has another root element.
// The file's target version is not looked at here (CheckLanguageFile does that).
bool LoadLanguage(QVString const& path);

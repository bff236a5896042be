#include "common/LanguageFiles.h"

#include <libxml/parser.h>

#include <cstring>
#include <mutex>
#include <string>

#include "common/FileUtils.h"
#include "common/QVLogging.h"
#include "common/XMLHelpers.h"

namespace {

std::mutex foundMutex;
std::vector<TQVLanguageRecord>& foundLanguages() {
  static auto* found = new std::vector<TQVLanguageRecord>;
  return *found;
}

bool isLanguageRoot(xmlNode* root) {
  return root && std::strcmp(reinterpret_cast<char const*>(root->name), "languagestrings") == 0;
}

// Why a file is not a usable language file; nullptr when it is one.
char const* languageFileProblem(QVString const& path) {
  std::string bytes = path.toStdString();
  // Same parser settings as every XML reader: a language file is outside input.
  xmlDoc* doc = readXmlDocument(bytes.c_str());
  if (!doc) return "is bad formed";
  xmlNode* root = xmlDocGetRootElement(doc);
  char const* problem = nullptr;
  if (!root) {
    problem = "root element does not exist";
  } else if (!isLanguageRoot(root)) {
    problem = "root element is not languagestrings";
  } else {
    int version = decodeIntNode(root, "targetversion");
    if (version < kOldestCompatibleLanguageVersion) {
      QVLOG("lang: xml targetversion is not correct - oldestCompatibleVer=%d, ver=%d",
            kOldestCompatibleLanguageVersion, version);
      problem = "";
    }
  }
  xmlFreeDoc(doc);
  return problem;
}

// The record of a language file, or false when the file is not one.
bool readLanguageRecord(QVString const& path, TQVLanguageRecord& record) {
  xmlDoc* doc = nullptr;
  xmlNode* root = nullptr;
  if (!openXMLFile(path.toStdString().c_str(), "languagestrings", &doc, &root, 0, 0)) return false;
  bool hasLanguage = false;
  record.language = decodeStrNode2(root, "language", &hasLanguage);
  bool hasLocale = false;
  record.locale = decodeStrNode2(root, "locale", &hasLocale);
  if (!hasLocale) record.locale = record.language;
  record.path = path;
  record.targetVersion = decodeIntNode(root, "targetversion");
  closeXMLFile(doc);
  return hasLanguage;
}

}  // namespace

bool CheckLanguageFile(QVString const& path, int deleteIfBad) {
  if (!FileExists(path)) return false;
  if (DirExists(path)) return false;  // not a file: nothing to read, and never ours to delete
  char const* problem = languageFileProblem(path);
  if (!problem) return true;
  if (*problem) QVLOG("lang: xml %s", problem);
  if (deleteIfBad) FileDelete(path);
  return false;
}

TQVLanguageScan ScanForLanguages(QVString const& folder) {
  TQVLanguageScan scan;
  if (folder.isEmpty()) return scan;  // "" + '/' would list the root folder
  QVString base = folder;
  base.appendSeparatorIfNeeded();
  void* handle = nullptr;
  QVString name;
  bool isFolder = false;
  int english = -1;
  bool more = findFirst(base, "*", &handle, &name, &isFolder);
  while (more && static_cast<int>(scan.records.size()) < kMaxLanguageRecords) {
    TQVLanguageRecord record;
    // Older files are listed in no choice: a user picking one would lose texts.
    if (!isFolder && readLanguageRecord(base + name, record) &&
        record.targetVersion >= kOldestCompatibleLanguageVersion) {
      if (record.language == QVString("english")) english = static_cast<int>(scan.records.size());
      scan.records.push_back(std::move(record));
    }
    more = findNext(handle, &name, &isFolder);
  }
  if (handle) findClose(handle);
  if (!scan.records.empty()) scan.selection = english >= 0 ? english : 0;

  std::lock_guard<std::mutex> guard(foundMutex);
  foundLanguages() = scan.records;
  return scan;
}

QVString languageChoiceText(TQVLanguageRecord const& record) {
  return record.locale + " (" + record.language + ")";
}

QVString GetLanguageFilename(int index) {
  std::lock_guard<std::mutex> guard(foundMutex);
  std::vector<TQVLanguageRecord> const& found = foundLanguages();
  if (index < 0 || index >= static_cast<int>(found.size())) return QVString();
  return found[index].path;
}

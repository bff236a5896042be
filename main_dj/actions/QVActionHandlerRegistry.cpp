/*
 * Gathers the areas' handler tables into one list and looks handlers up in it by name. A lookup
 * walks the list from the front, then passes the entry it finds to the replaceable resolver, or
 * takes the entry's own handler when no resolver is set. An unknown or null name gives an empty
 * result without reaching the resolver.
 */
#include "main_dj/actions/QVActionHandlerRegistry.h"

#include <cstring>
#include <vector>

namespace {

// Gathered from the areas' tables once, on first use, in the order of the tables.
std::vector<TQVActionHandlerEntry> const& registry() {
  static std::vector<TQVActionHandlerEntry> const entries = [] {
    std::vector<TQVActionHandlerEntry> all;
    int tableCount = 0;
    TQVHandlerTable const* tables = getActionHandlerTables(tableCount);
    for (int t = 0; t < tableCount; ++t) all.insert(all.end(), tables[t].entries, tables[t].entries + tables[t].count);
    return all;
  }();
  return entries;
}

TQVHandlerResolver resolver = nullptr;

}  // namespace

TQVActionHandlerEntry const* getActionHandlerEntries(int& count) {
  std::vector<TQVActionHandlerEntry> const& entries = registry();
  count = static_cast<int>(entries.size());
  // Points into the static list itself, so callers borrow it and must not free it.
  return entries.data();
}

TQVActionHandlerEntry const* findActionHandlerEntry(char const* name) {
  if (name == nullptr) return nullptr;
  for (TQVActionHandlerEntry const& entry : registry()) {
    if (std::strcmp(entry.name, name) == 0) return &entry;
  }
  return nullptr;
}

TQVResolvedHandler resolveActionHandler(char const* name) {
  TQVActionHandlerEntry const* entry = findActionHandlerEntry(name);
  if (entry == nullptr) return {};
  if (resolver != nullptr) return resolver(*entry);
  return entry->handler;
}

void setActionHandlerResolver(TQVHandlerResolver newResolver) { resolver = newResolver; }

// SPDX-License-Identifier: BSD-2-Clause
#include "tools/info/report.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <vector>

namespace txw2::info {
namespace {

// Builds a tree of named nodes and prints it as indented text or as JSON. Add and its variants
// format a value into text at once, so printing only copies it, with quotes and escapes added for
// JSON strings. PrintText follows the children as they were added, while PrintJson first groups an
// object's children by their JSON key and then recurses through PrintJsonValue.
std::string JsonString(const std::string& text) {
  std::string out = "\"";
  for (unsigned char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
      out += escaped;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

}  // namespace

// A gap is written only when another letter or digit follows, so none appears at either end:
// "precincts (lowest resolution first)" becomes "precincts_lowest_resolution_first".
std::string JsonKey(const std::string& words) {
  std::string key;
  bool gap = false;
  // The unsigned type matters: isalnum is undefined for a negative char.
  for (unsigned char c : words) {
    if (std::isalnum(c)) {
      if (gap && !key.empty()) key += '_';
      key += static_cast<char>(std::tolower(c));
      gap = false;
    } else {
      gap = true;
    }
  }
  return key;
}

// Returns this node and not the new leaf, so calls can be chained; Child returns the new node.
Report& Report::Add(const std::string& key, int64_t value) {
  Report& leaf = children_.emplace_back();
  leaf.key_ = key;
  leaf.kind_ = Kind::kNumber;
  leaf.value_ = std::to_string(value);
  return *this;
}

Report& Report::Add(const std::string& key, double value, int decimals) {
  char text[64];
  // Rounding happens here, so text and JSON show the same digits: 2.5 with two decimals is stored
  // as "2.50".
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  Report& leaf = children_.emplace_back();
  leaf.key_ = key;
  leaf.kind_ = Kind::kNumber;
  leaf.value_ = text;
  return *this;
}

Report& Report::Add(const std::string& key, const std::string& value) {
  Report& leaf = children_.emplace_back();
  leaf.key_ = key;
  leaf.kind_ = Kind::kString;
  leaf.value_ = value;
  return *this;
}

Report& Report::AddBool(const std::string& key, bool value) {
  Report& leaf = children_.emplace_back();
  leaf.key_ = key;
  leaf.kind_ = Kind::kBool;
  leaf.value_ = value ? "true" : "false";
  return *this;
}

Report& Report::Child(const std::string& key, bool list) {
  Report& child = children_.emplace_back();
  child.key_ = key;
  child.kind_ = list ? Kind::kList : Kind::kObject;
  return child;
}

Report& Report::RepeatableChild(const std::string& key) {
  Report& child = Child(key);
  // Only PrintJson looks at this flag; the text output is the same with or without it.
  child.repeatable_ = true;
  return child;
}

// The direct children are moved into new nodes here, so references obtained from other.Child must
// not be used afterwards.
void Report::Take(Report&& other) {
  for (Report& child : other.children_) children_.push_back(std::move(child));
  other.children_.clear();
}

std::string Report::Text(const std::string& child, const std::string& key) const {
  for (const Report& object : children_) {
    // If the first child of this name lacks the leaf, the search goes on to the next one of the
    // same name.
    if (object.key_ != child) continue;
    for (const Report& leaf : object.children_) {
      if (leaf.key_ == key) return leaf.value_;
    }
  }
  return "";
}

void Report::PrintText(std::FILE* to, int indent) const {
  for (const Report& child : children_) {
    const std::string pad(static_cast<size_t>(indent), ' ');
    // Only an object in a list whose children are all leaves goes on one line; a single nested
    // list or object makes it print as a block. An empty object counts as flat.
    const bool flat = kind_ == Kind::kList && child.kind_ == Kind::kObject &&
                      std::all_of(child.children_.begin(), child.children_.end(), [](const Report& leaf) {
                        return leaf.kind_ != Kind::kObject && leaf.kind_ != Kind::kList;
                      });
    if (flat) {
      // An entry of a table: one line.
      std::string line;
      for (const Report& leaf : child.children_) line += (line.empty() ? "" : ", ") + leaf.key_ + ": " + leaf.value_;
      std::fprintf(to, "%s- %s\n", pad.c_str(), line.c_str());
    } else if (child.kind_ == Kind::kObject || child.kind_ == Kind::kList) {
      std::fprintf(to, "%s%s:\n", pad.c_str(), child.key_.c_str());
      child.PrintText(to, indent + 2);
    } else if (kind_ == Kind::kList) {
      // A plain value in a list prints without its key, so callers may leave that key empty.
      std::fprintf(to, "%s- %s\n", pad.c_str(), child.value_.c_str());
    } else {
      std::fprintf(to, "%s%s: %s\n", pad.c_str(), child.key_.c_str(), child.value_.c_str());
    }
  }
}

void Report::PrintJsonValue(std::FILE* to, int indent) const {
  if (kind_ == Kind::kObject || kind_ == Kind::kList) {
    PrintJson(to, indent);
  } else {
    std::fprintf(to, "%s", kind_ == Kind::kString ? JsonString(value_).c_str() : value_.c_str());
  }
}

void Report::PrintJson(std::FILE* to, int indent) const {
  const bool list = kind_ == Kind::kList;
  // The entries: in a list each child, in an object each key once (in the
  // order keys first occur) with every child of that key.
  std::vector<std::vector<const Report*>> entries;
  std::map<std::string, size_t> entryOfKey;
  for (const Report& child : children_) {
    if (list) {
      entries.push_back({&child});
      continue;
    }
    // Maps a JSON key to its index in entries. Keys that differ only in case or punctuation meet
    // here and share an entry.
    const auto [at, added] = entryOfKey.try_emplace(JsonKey(child.key_), entries.size());
    if (added) entries.emplace_back();
    entries[at->second].push_back(&child);
  }
  std::fprintf(to, "%c\n", list ? '[' : '{');
  const std::string pad(static_cast<size_t>(indent + 2), ' ');
  for (size_t i = 0; i < entries.size(); ++i) {
    const std::vector<const Report*>& entry = entries[i];
    std::fprintf(to, "%s", pad.c_str());
    if (!list) std::fprintf(to, "%s: ", JsonString(JsonKey(entry[0]->key_)).c_str());
    // A repeatable child is an array even when it occurs once, so scripts see the same shape for
    // one as for several.
    if (!list && (entry.size() > 1 || entry[0]->repeatable_)) {
      std::fprintf(to, "[\n");
      for (size_t k = 0; k < entry.size(); ++k) {
        std::fprintf(to, "%s  ", pad.c_str());
        entry[k]->PrintJsonValue(to, indent + 4);
        std::fprintf(to, "%s\n", k + 1 < entry.size() ? "," : "");
      }
      std::fprintf(to, "%s]", pad.c_str());
    } else {
      entry[0]->PrintJsonValue(to, indent + 2);
    }
    // JSON allows no comma after the last entry.
    std::fprintf(to, "%s\n", i + 1 < entries.size() ? "," : "");
  }
  // Ends without a newline so that the caller can put its comma behind the bracket; only the
  // outermost call, at indent 0, ends the line.
  std::fprintf(to, "%s%c", std::string(static_cast<size_t>(indent), ' ').c_str(), list ? ']' : '}');
  if (indent == 0) std::fprintf(to, "\n");
}

}  // namespace txw2::info

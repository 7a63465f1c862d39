// SPDX-License-Identifier: BSD-2-Clause
// A small tree of named values that prints as indented text for people or as
// JSON for scripts: what txw2info finds, in the order it finds it. Keys are
// words for the text ("bits per pixel") and snake_case in JSON
// ("bits_per_pixel"), so that jq reads them as .bits_per_pixel.
#pragma once

#include <cstdint>
#include <cstdio>
#include <deque>
#include <string>

namespace txw2::info {

// A key of words as a JSON key: lower case, every run of other characters
// one underscore ("tile-part count" -> "tile_part_count", "SOP" -> "sop").
std::string JsonKey(const std::string& words);

class Report {
 public:
  // A leaf: a number, a string or a truth value (JSON number, string, bool).
  Report& Add(const std::string& key, int64_t value);
  Report& Add(const std::string& key, double value, int decimals);
  Report& Add(const std::string& key, const std::string& value);
  Report& Add(const std::string& key, const char* value) { return Add(key, std::string(value)); }
  Report& AddBool(const std::string& key, bool value);
  // A nested object; a list when `list` (its children's keys are not printed in JSON).
  Report& Child(const std::string& key, bool list = false);
  // A nested object of a kind that may occur more than once under one key (a
  // COM or QCC segment): JSON always gives the key a list of them. In JSON an
  // object's keys are unique: children that share one otherwise are a list too.
  Report& RepeatableChild(const std::string& key);

  // Moves the children of `other` in behind this one's.
  void Take(Report&& other);
  // The value of the leaf `key` of the child `child`; empty when there is none.
  std::string Text(const std::string& child, const std::string& key) const;

  void PrintText(std::FILE* to, int indent = 0) const;
  void PrintJson(std::FILE* to, int indent = 0) const;

 private:
  enum class Kind { kObject, kList, kNumber, kString, kBool };
  void PrintJsonValue(std::FILE* to, int indent) const;

  std::string key_;
  Kind kind_ = Kind::kObject;
  bool repeatable_ = false;
  std::string value_;            // numbers and truth values as printed
  std::deque<Report> children_;  // a deque: a child stays where it is while siblings are added
};

}  // namespace txw2::info

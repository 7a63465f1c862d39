// A small tree of named values that prints as indented text for people or as
// JSON for scripts: what txw2info finds, in the order it finds it.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <deque>

namespace txw2::info {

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

  void PrintText(std::FILE* to, int indent = 0) const;
  void PrintJson(std::FILE* to, int indent = 0) const;

 private:
  enum class Kind { kObject, kList, kNumber, kString, kBool };
  std::string key_;
  Kind kind_ = Kind::kObject;
  std::string value_;  // numbers and truth values as printed
  std::deque<Report> children_;  // a deque: a child stays where it is while siblings are added
};

}  // namespace txw2::info

#pragma once

// A JSON line against the table of its fields (src/*/json_fields.h): the
// fields in the table's order, none that the table lacks, none of it
// missing, each of a type the table gives it, down through every object
// and array of objects.

#include <nlohmann/json.hpp>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "conversion/conversion_choice.h"
#include "output/cat.h"
#include "output/json_fields.h"

namespace cnfconv::testing {

namespace json_fields_detail {

// Whether `value` is of one of the types "string or null", "array of
// strings" ... names.
inline bool of_type(const nlohmann::ordered_json& value, std::string_view types) {
  for (std::size_t start = 0; start <= types.size();) {
    std::size_t end = types.find(" or ", start);
    end = end == std::string_view::npos ? types.size() : end;
    const std::string_view type = types.substr(start, end - start);
    if ((type == "string" && value.is_string()) || (type == "number" && value.is_number()) ||
        (type == "boolean" && value.is_boolean()) || (type == "null" && value.is_null()) ||
        (type == "object" && value.is_object()) || (type == "array" && value.is_array())) {
      return true;
    }
    if (type == "array of strings" && value.is_array()) {
      bool strings = true;
      for (const auto& element : value) {
        strings = strings && element.is_string();
      }
      return strings;
    }
    start = end + 4;
  }
  return false;
}

inline std::string names_of(const std::vector<std::string>& names) {
  std::string out = "[";
  for (const std::string& name : names) {
    out.append(out.size() > 1 ? ", " : "").append(name);
  }
  return out + "]";
}

inline void check_object(const nlohmann::ordered_json& object, std::span<const JsonField> fields,
                         bool diff, const std::string& at, std::vector<std::string>& faults);

// The members of an object by key: one for each key of the menu, in its
// order, each an object of `fields` where the table gives them.
inline void check_by_key(const nlohmann::ordered_json& object, const JsonField& field, bool diff,
                         const std::string& at, std::vector<std::string>& faults) {
  std::vector<std::string> keys;
  keys.reserve(kConversionChoices.size());
  for (const ConversionChoice& choice : kConversionChoices) {
    keys.emplace_back(1, choice.key);
  }
  std::vector<std::string> names;
  for (const auto& [name, member] : object.items()) {
    names.push_back(name);
    if (!field.fields.empty()) {
      check_object(member, field.fields, diff, cat(at, ".", name), faults);
    }
  }
  if (names != keys) {
    faults.push_back(
        cat(at, ": members ", names_of(names), ", not the menu's keys ", names_of(keys)));
  }
}

inline void check_object(const nlohmann::ordered_json& object, std::span<const JsonField> fields,
                         bool diff, const std::string& at, std::vector<std::string>& faults) {
  if (!object.is_object()) {
    faults.push_back(cat(at, ": not an object: ", object.dump()));
    return;
  }
  // The kind of the object, where fields depend on it: its first field.
  const std::string first(fields.front().name);
  const std::string kind = object.contains(first) && object.at(first).is_string()
                               ? object.at(first).get<std::string>()
                               : std::string();
  std::vector<std::string> wanted;
  std::vector<std::string> written;
  for (const JsonField& field : fields) {
    if ((field.presence == Presence::kWithDiff && !diff) ||
        (!field.only_for.empty() && kind != field.only_for)) {
      continue;
    }
    wanted.emplace_back(field.name);
    const std::string name(field.name);
    if (!object.contains(name)) {
      continue;
    }
    const nlohmann::ordered_json& value = object.at(name);
    const std::string here = at.empty() ? name : cat(at, ".", name);
    if (!of_type(value, field.type)) {
      faults.push_back(cat(here, ": ", value.dump(), " is not ", field.type));
    }
    if (field.by_key && value.is_object()) {
      check_by_key(value, field, diff, here, faults);
    } else if (!field.fields.empty() && value.is_object()) {
      check_object(value, field.fields, diff, here, faults);
    } else if (!field.fields.empty() && value.is_array()) {
      for (std::size_t i = 0; i < value.size(); ++i) {
        check_object(value[i], field.fields, diff, cat(here, "[", std::to_string(i), "]"), faults);
      }
    }
  }
  for (const auto& [name, value] : object.items()) {
    written.push_back(name);
  }
  if (written != wanted) {
    faults.push_back(cat(at.empty() ? std::string_view("the object") : std::string_view(at),
                         ": fields ", names_of(written), ", the table's ", names_of(wanted)));
  }
}

}  // namespace json_fields_detail

// What keeps the JSON line `line` from holding the fields of `fields` (with
// those of --diff where `diff` holds), as they come in the line: one text
// each; none when it holds them.
inline std::vector<std::string> json_field_faults(std::string_view line,
                                                  std::span<const JsonField> fields, bool diff) {
  const nlohmann::ordered_json object = nlohmann::ordered_json::parse(line, nullptr, false);
  if (object.is_discarded()) {
    return {"not JSON: " + std::string(line)};
  }
  std::vector<std::string> faults;
  json_fields_detail::check_object(object, fields, diff, "", faults);
  return faults;
}

}  // namespace cnfconv::testing

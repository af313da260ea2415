// Settings described as a table: one row per setting, so that adding a setting is adding a row
// (and the member of the values struct that the row fills).
//
// A row names the key of its line, the text form that turns the text after '=' into the value
// and back, the member of the values struct the value goes to, and the value the member has
// when no line names the key. The reader and the writer work from the rows alone; the line
// syntax is settings_lines.h. Plain C++, no Qt.
#pragma once

#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>

#include "settings_lines.h"

namespace vantrel {

// How the (already trimmed) text of a line becomes a value, and how a value is written so that
// it reads back.
template <typename Value>
struct TextForm {
    Value (*read)(std::string_view text);
    std::string (*write)(const Value& value);
};

// The bytes as written. Leading and trailing blanks and line ends cannot be written.
extern const TextForm<std::string> kTextAsWritten;
// YES in any case is true, anything else false; written as YES or NO.
extern const TextForm<bool> kYesMeansTrue;
// Any bytes, kept exactly. A value that would not read back as written (blanks at either end, a
// line end, a leading '"') is written in double quotes, with \ " CR LF escaped as \\ \" \r \n.
// A text that starts and ends with '"' is read as such a quoted value; any other as written.
extern const TextForm<std::string> kTextQuotedWhenNeeded;

template <typename Values>
class SettingRow {
public:
    // The default takes the member's type, so that "" or 0 can be written for it.
    template <typename Value>
    SettingRow(std::string_view upperCaseKey, TextForm<Value> form, Value Values::*member,
               std::type_identity_t<Value> defaultValue)
        : m_key(upperCaseKey),
          m_read([form, member](std::string_view text, Values& values) {
              values.*member = form.read(text);
          }),
          m_write([form, member](const Values& values) { return form.write(values.*member); }),
          m_setDefault([member, defaultValue](Values& values) { values.*member = defaultValue; }) {}

    std::string_view Key() const { return m_key; }
    void Read(std::string_view text, Values& values) const { m_read(text, values); }
    std::string Write(const Values& values) const { return m_write(values); }
    void SetDefault(Values& values) const { m_setDefault(values); }

private:
    std::string_view m_key;
    std::function<void(std::string_view, Values&)> m_read;
    std::function<std::string(const Values&)> m_write;
    std::function<void(Values&)> m_setDefault;
};

template <typename Values>
using SettingsTable = std::span<const SettingRow<Values>>;

template <typename Values>
Values DefaultValues(SettingsTable<Values> table) {
    Values values{};
    for (const SettingRow<Values>& row : table) {
        row.SetDefault(values);
    }
    return values;
}

// Applies each line whose key is in the table to `values` as it arrives; a later line of the
// same key wins. Lines of other keys are skipped.
template <typename Values>
class TableReader {
public:
    TableReader(SettingsTable<Values> table, Values& values)
        : m_lines([table, &values](std::string_view key, std::string_view text) {
              for (const SettingRow<Values>& row : table) {
                  if (EqualsIgnoringCase(key, row.Key())) {
                      row.Read(text, values);
                      return;
                  }
              }
          }) {}

    void Feed(std::string_view bytes) { m_lines.Feed(bytes); }
    // The last line counts without a line end.
    void Finish() { m_lines.Finish(); }
    // A line cut short by a failed read is dropped rather than applied half-read.
    void Abandon() { m_lines.Abandon(); }

private:
    SettingsLineReader m_lines;
};

// One line per row, in table order, each reading back to the value it was written from.
template <typename Values>
std::string WriteSettings(SettingsTable<Values> table, const Values& values) {
    std::string text;
    for (const SettingRow<Values>& row : table) {
        text += SettingLine(row.Key(), row.Write(values));
    }
    return text;
}

}  // namespace vantrel

// The file's goals matched to the catalogue's rows (as_file in AS_store.h):
// a goal's key, the old texts of a mended goal brought up to date
// (mendTexts), and a damaged file's lines placed on the rows they were
// (restore), by key, by the fields they still hold, else by their place in
// the file. The lines themselves are read by AS_file.cpp.
#include "achievements/AS_store.h"

#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/debug_log.h"

namespace zel {

namespace as_file {

namespace {

// Whether the text `field` of a line is one the row has or had.
bool textOfRow(const std::string& field, const nlohmann::json& text, const AS_record& row,
               std::span<const OldText> oldTexts) {
  if (text == row.at(field)) return true;
  if (!text.is_string()) return false;
  for (const OldText& o : oldTexts)
    if (field == o.field && text == o.was && row.at(field) == o.now) return true;
  return false;
}

// Whether a line holding its key is the row's goal: the key (the caller
// matched it) and the id, whatever its texts say.
bool sameGoal(const AS_record& line, const AS_record& row) {
  for (const char* f : {"max", "local", "category", "id"}) {
    const auto it = line.find(f);
    if (it != line.end() && *it != row.at(f)) return false;
  }
  return true;
}

// Whether a line that may have lost its key could be the row: every field
// of the goal it still holds is the row's, its texts of now or of before.
bool agrees(const AS_record& line, const AS_record& row, std::span<const OldText> oldTexts) {
  if (!sameGoal(line, row)) return false;
  for (const char* f : {"name", "description"}) {
    const auto it = line.find(f);
    if (it != line.end() && !textOfRow(f, *it, row, oldTexts)) return false;
  }
  return true;
}

struct Line {
  AS_record fields;  // the whole record, or what could be salvaged
  bool whole = false;
};

std::vector<Line> readLines(std::string_view bytes) {
  std::vector<Line> out;
  if (bytes.size() > kMaxFileBytes) return out;
  for (std::size_t start = 0; start < bytes.size() && out.size() < kMaxRecords;) {
    std::size_t end = bytes.find('\n', start);
    if (end == std::string_view::npos) end = bytes.size();
    const std::string_view line = bytes.substr(start, end - start);
    if (auto rec = decodeRecord(line))
      out.push_back({std::move(*rec), true});
    else
      out.push_back({salvageRecord(line), false});
    start = end + 1;
  }
  return out;
}

constexpr std::size_t kNone = static_cast<std::size_t>(-1);

// Which line of a file goes to which catalogue row.
struct Placement {
  std::vector<std::size_t> rowOf;     // the row a line gives its fields to
  std::vector<std::size_t> lineOf;    // the line a row takes them from
  std::vector<std::size_t> agreeing;  // how many rows agree with the line
};

Placement place(const std::vector<Line>& lines, const std::vector<AS_record>& catalogue,
                std::span<const OldText> oldTexts) {
  const std::size_t n = lines.size();
  const std::size_t rows = catalogue.size();
  Placement p{std::vector<std::size_t>(n, kNone), std::vector<std::size_t>(rows, kNone),
              std::vector<std::size_t>(n, 0)};
  std::vector<std::size_t>& rowOf = p.rowOf;
  std::vector<std::size_t>& lineOf = p.lineOf;
  std::vector<std::size_t>& agreeing = p.agreeing;

  // Most lines still hold their key, which names one row: only the others
  // are checked against all.
  std::map<std::string, std::size_t> byKey;
  for (std::size_t i = 0; i < rows; ++i)
    if (const auto k = goalKey(catalogue[i]))
      if (!byKey.emplace(*k, i).second) byKey[*k] = kNone;

  // First the lines that still say which goal they are.
  for (std::size_t j = 0; j < n; ++j) {
    const AS_record& fields = lines[j].fields;
    if (fields.empty()) continue;
    std::size_t found = kNone;
    const auto k = goalKey(fields);
    const auto it = k ? byKey.find(*k) : byKey.end();
    if (k && it == byKey.end()) {
      // No row has this key: a goal the catalogue lacks.
    } else if (k && it->second != kNone) {
      if (sameGoal(fields, catalogue[it->second])) {
        found = it->second;
        agreeing[j] = 1;
      }
    } else {
      for (std::size_t i = 0; i < rows && agreeing[j] < 2; ++i)
        if (agrees(fields, catalogue[i], oldTexts)) {
          found = i;
          ++agreeing[j];
        }
    }
    if (agreeing[j] == 1 && lineOf[found] == kNone) {
      lineOf[found] = j;
      rowOf[j] = found;
    }
  }
  // Then those that lost it, by their place: as many rows from the nearest
  // line before them that said which goal it was (else the nearest after)
  // as they stand lines from it. A file where no line says is not placed.
  const std::vector<std::size_t> named = rowOf;
  std::vector<std::size_t> before(n, kNone), after(n, kNone);  // the nearest named lines
  for (std::size_t j = 1; j < n; ++j) before[j] = named[j - 1] != kNone ? j - 1 : before[j - 1];
  for (std::size_t j = n; j-- > 1;) after[j - 1] = named[j] != kNone ? j : after[j];
  for (std::size_t j = 0; j < n; ++j) {
    if (agreeing[j] < 2) continue;
    std::size_t at = kNone;
    if (before[j] != kNone)
      at = named[before[j]] + (j - before[j]);
    else if (after[j] != kNone && named[after[j]] >= after[j] - j)
      at = named[after[j]] - (after[j] - j);
    if (at < rows && lineOf[at] == kNone && agrees(lines[j].fields, catalogue[at], oldTexts)) {
      lineOf[at] = j;
      rowOf[j] = at;
    }
  }
  return p;
}

// A goal out of play with its progress at its target has been claimed:
// nothing else takes a reached goal out of play.
bool claimedByLook(const AS_record& r) {
  const auto act = numberField(r, "act_val");
  const auto max = numberField(r, "max");
  return fieldIs(r, "active", 0) && act && max && *act >= *max;
}

// `backup`, the lines of the backup file (none when there is none), tells
// which goals were completed one save before: a flag never goes back to 0.
Restored restoreLines(const std::vector<Line>& lines, const std::vector<AS_record>& catalogue,
                      const std::vector<Line>& backup, std::span<const OldText> oldTexts) {
  const std::size_t n = lines.size();
  const std::size_t rows = catalogue.size();
  const auto [rowOf, lineOf, agreeing] = place(lines, catalogue, oldTexts);
  std::vector<bool> completedInBackup(rows, false);
  if (!backup.empty()) {
    const Placement b = place(backup, catalogue, oldTexts);
    for (std::size_t i = 0; i < rows; ++i)
      completedInBackup[i] =
          b.lineOf[i] != kNone && fieldIs(backup[b.lineOf[i]].fields, "completed", 1);
  }

  Restored out;
  out.onlyCatalogueRows = n > 0;
  // Goals the catalogue lacks go after the row of the line before them.
  std::vector<std::vector<std::size_t>> extras(rows + 1);
  std::size_t slot = 0;
  for (std::size_t j = 0; j < n; ++j) {
    const bool placed = rowOf[j] != kNone;
    if (!lines[j].whole || !placed || (j > 0 && rowOf[j - 1] >= rowOf[j]))
      out.onlyCatalogueRows = false;
    if (placed)
      slot = rowOf[j] + 1;
    else if (lines[j].whole && agreeing[j] == 0)
      extras[slot].push_back(j);
  }
  auto keepExtras = [&](std::size_t at) {
    for (std::size_t j : extras[at]) {
      out.records.push_back(lines[j].fields);
      ++out.fromFile;
    }
  };
  keepExtras(0);
  for (std::size_t i = 0; i < rows; ++i) {
    AS_record r = catalogue[i];
    if (lineOf[i] != kNone) {
      const AS_record& fields = lines[lineOf[i]].fields;
      for (const auto& [key, value] : fields.items()) r[key] = value;
      // A claimed goal that lost its flag would be put in play and paid again.
      if (!fields.contains("completed") && (completedInBackup[i] || claimedByLook(r)))
        r["completed"] = 1;
      ++out.fromFile;
    }
    out.records.push_back(std::move(r));
    keepExtras(i + 1);
  }
  return out;
}

}  // namespace

std::optional<std::string> goalKey(const AS_record& record) {
  const auto category = numberField(record, "category");
  const auto local = numberField(record, "local");
  const auto max = numberField(record, "max");
  if (!category || !local || !max) return std::nullopt;
  return "c" + numberText(*category) + " l" + numberText(*local) + " m" + numberText(*max);
}

std::size_t mendTexts(std::vector<AS_record>& records, const std::vector<AS_record>& catalogue,
                      std::span<const OldText> oldTexts) {
  if (oldTexts.empty()) return 0;
  std::map<std::string, std::size_t> byKey;
  for (std::size_t i = 0; i < catalogue.size(); ++i)
    if (const auto k = goalKey(catalogue[i])) byKey.emplace(*k, i);
  std::size_t mended = 0;
  for (AS_record& r : records) {
    const auto k = goalKey(r);
    const auto it = k ? byKey.find(*k) : byKey.end();
    if (it == byKey.end() || !sameGoal(r, catalogue[it->second])) continue;
    bool changed = false;
    for (const OldText& o : oldTexts) {
      const auto field = r.find(o.field);
      if (field != r.end() && *field == o.was && catalogue[it->second].at(o.field) == o.now) {
        *field = o.now;
        changed = true;
      }
    }
    mended += changed ? 1 : 0;
  }
  return mended;
}

Restored restore(std::string_view bytes, const std::vector<AS_record>& catalogue,
                 std::string_view backup, std::span<const OldText> oldTexts) {
  return restoreLines(readLines(bytes), catalogue, readLines(backup), oldTexts);
}

Restored restore(const std::vector<AS_record>& wholeRecords,
                 const std::vector<AS_record>& catalogue) {
  std::vector<Line> lines;
  lines.reserve(wholeRecords.size());
  for (const AS_record& r : wholeRecords) lines.push_back({r, true});
  return restoreLines(lines, catalogue, {}, kOldTexts);
}

}  // namespace as_file

}  // namespace zel

#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "achievements/AS_record.h"
#include "core/game.h"

namespace zel {

// The achievement records (AS_list) and their file, AS_zelvoro.dat in the
// data folder. The records and the file on disk are AS_store.cpp; the file's
// text form (as_file below) is AS_file.cpp, its goals matched to the
// catalogue (goalKey, mendTexts, restore) AS_restore.cpp.
//
// The file holds one record per line, in list order, each line a JSON object
// with the record's fields in their order of creation; every line ends with
// a line break. Text stays text, numbers stay numbers, a `script` of none is
// null:
//   {"id":"ach1","name":"100 Score","description":"Get 100 score in one game","max":100,...}
// Every save replaces the file and then its backup "AS_zelvoro.dat.bak" with
// the same bytes, each atomically, so after a save both hold the newest list.
inline constexpr const char* kAchievementFile = "AS_zelvoro.dat";

// Makes AS_list a new empty list.
void AS_init(Game& game);
// A record with the 14 fields, in this order.
AS_record AS_make_record(const std::string& id, const std::string& name,
                         const std::string& description, double max, double act_val, int local,
                         int category, double reward_amount, double difficulty, int completed,
                         int active, double icon, const std::string& store_id,
                         const nlohmann::json& script);
// Appends a record with the 14 fields, in this order. `script` is none
// (null) or the name of an action of the controller (AS_controler::scripts).
void AS_create_achievement(Game& game, const std::string& id, const std::string& name,
                           const std::string& description, double max, double act_val, int local,
                           int category, double reward_amount, double difficulty, int completed,
                           int active, double icon, const std::string& store_id,
                           const nlohmann::json& script);
// Writes the file (and its backup), logs "achievements saved" and puts the
// controller's automatic save off to 1800 steps from now. A failed write is
// logged and changes nothing on disk; the game goes on.
void AS_save(Game& game);
// AS_save, then the player data (NUX_save_data), as one change: a crash
// between the two files cannot keep a claimed goal without its stars, nor
// the stars without the goal; the next launch finishes a change it cut off
// (Storage::writeTogether).
void AS_save_with_player_data(Game& game);
// Reads the file into AS_list: 1 when it held usable records, -1 when there
// is no file, 0 when a file exists but neither it nor its backup holds a
// single readable record (AS_list is then left empty).
//
// Every goal loaded that holds an old text of its row takes the text of now
// (mendTexts), logged as "achievement texts mended: N goals".
//
// A file whose lines do not all read back as valid records is damaged: its
// backup is loaded when that reads back whole. Otherwise the goals are made
// again from the catalogue, in its order, each with the fields its line
// still holds (progress, flags, texts), the file's own goals that the
// catalogue lacks kept where they stood (as_file::restore). A whole file
// loads as it is, but one holding only catalogue rows in catalogue order,
// some of them missing (cut at a line's end), gets those back too.
int AS_load(Game& game);

// The records whose `field` equals `value`, in list order. The pointers stay
// valid while AS_list is not replaced.
std::vector<AS_record*> AS_find_achievements(Game& game, const std::string& field,
                                             const nlohmann::json& value);
// The first record whose `field` equals `value`, or none.
AS_record* AS_find_achievement(Game& game, const std::string& field, const nlohmann::json& value);
// `field` of the first record with this id; none when no record has the id
// or that record lacks the field.
std::optional<nlohmann::json> AS_get_value(Game& game, const std::string& id,
                                           const std::string& field);
// Sets `field` of the first record with this id; nothing when there is none.
void AS_set_value(Game& game, const std::string& id, const std::string& field,
                  const nlohmann::json& value);
// Frees every record and the list.
void AS_destroy(Game& game);
// One debug log line per record, its first 13 fields each but the last
// followed by "| ", then a line of 50 dashes.
void AS_draw_debug(Game& game, const std::vector<AS_record>& list);

// The file's text form, apart from the storage, so it can be checked alone.
namespace as_file {
inline constexpr std::size_t kMaxFileBytes = 4u << 20;  // a larger file is refused unread
inline constexpr std::size_t kMaxLineBytes = 64u << 10;
inline constexpr std::size_t kMaxRecords = 4096;   // lines past this are not read
inline constexpr std::size_t kMaxTextBytes = 256;  // id, name, description, store_id
inline constexpr std::size_t kMaxScriptBytes = 64;
inline constexpr double kMaxTarget = 1e15;    // max
inline constexpr double kMaxProgress = 9e15;  // act_val, whole numbers stay exact
inline constexpr double kMaxReward = 10000;   // reward_amount, a whole number
inline constexpr double kMaxCategory = 1000;  // category, a whole number

// One record as one line (without the line break).
std::string encodeRecord(const AS_record& record);
std::string encodeFile(const std::vector<AS_record>& list);
// The record of a line, when it is one with all 14 fields and values that
// pass the checks (flags become whole 0 or 1; other keys are dropped).
std::optional<AS_record> decodeRecord(std::string_view line);
// The same for a line already read as JSON: `j` is what decodeRecord would
// parse (the caller holds it to the line's size limit).
std::optional<AS_record> decodeRecordValue(nlohmann::json j);

struct Decoded {
  std::vector<AS_record> records;  // a record without fields for each bad line
  std::size_t usable = 0;          // lines that read back as valid records
  bool whole = false;              // every line valid, the last one ended, nothing refused
};
Decoded decodeFile(std::string_view bytes);

// What a damaged line still holds: each of the 14 fields that reads back
// with a value passing the checks, up to the first byte that does not
// parse. A number cut off by that byte may have lost digits, so it counts
// only once the next key or the closing '}' has been read. Nothing from a
// line over the limit.
AS_record salvageRecord(std::string_view line);

// Texts the catalogue's goals had in earlier versions, by the text each has
// now: files written then hold the old ones. When a goal's name or
// description is mended in the catalogue, its old text goes in kOldTexts:
// every file loaded then takes the text of now (mendTexts), and a damaged
// line that lost its key still finds its row by the old text (restore).
struct OldText {
  const char* field;  // "name" or "description"
  const char* was;
  const char* now;
};
inline constexpr std::array<OldText, 0> kOldTexts{};

// A goal's identity: its category, whether it counts one run, and its
// target, which no two goals of the catalogue share and play never changes
// ("c8 l1 m100"); none for a record that lacks one of them. Texts are not:
// a mended name or description is the same goal.
std::optional<std::string> goalKey(const AS_record& record);
// Gives every record that is a goal of the catalogue (by its key and id)
// and holds one of its old texts the text of now; the number of records
// whose texts changed. Other texts are left as they are.
std::size_t mendTexts(std::vector<AS_record>& records, const std::vector<AS_record>& catalogue,
                      std::span<const OldText> oldTexts = kOldTexts);

// The file's goals as the catalogue has them. The list's order is the
// catalogue's but ids repeat, so a line goes to the row of its key (when
// its id, if it has one, is the row's too), whatever its texts. A line that
// lost its key goes to the one row whose goal fields (id, name,
// description, max, local, category: texts of now or of earlier versions)
// agree with every one of them the line still holds; a line that lost too
// many of them for one row goes by its place: as many rows from the row of
// the nearest line before it that named its row (else the nearest after) as
// it stands lines from that line, if that row agrees. A row's first line wins it. The
// result is every row in catalogue order, each with the fields its line
// holds and the rest from the catalogue; whole records of goals the
// catalogue lacks stay after the row of the line before them; what is
// left (a second line of a row, part of a goal unknown) is dropped.
// A line that lost its `completed` flag is completed when the goal shows
// it was claimed (out of play, its progress at its target) or when the
// line of `backup` (the backup file's bytes, if any) for its row says so.
struct Restored {
  std::vector<AS_record> records;
  std::size_t fromFile = 0;        // lines that gave their fields to the result
  bool onlyCatalogueRows = false;  // every line is a whole catalogue row, in order
};
Restored restore(std::string_view bytes, const std::vector<AS_record>& catalogue,
                 std::string_view backup = {}, std::span<const OldText> oldTexts = kOldTexts);
Restored restore(const std::vector<AS_record>& wholeRecords,
                 const std::vector<AS_record>& catalogue);
}  // namespace as_file

}  // namespace zel

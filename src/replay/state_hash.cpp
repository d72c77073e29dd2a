#include "replay/state_hash.h"

#include <algorithm>
#include <cstring>
#include <nlohmann/json.hpp>
#include <span>
#include <vector>

#include "achievements/AS_record.h"
#include "core/game_state.h"
#include "core/rules.h"
#include "engine/fields.h"
#include "engine/world.h"

namespace zel {

namespace {

// FNV-1a over 64-bit words with a final mix: fast, and every bit counts.
class Hasher {
 public:
  void word(std::uint64_t v) {
    h_ ^= v;
    h_ *= 0x100000001b3ULL;
    h_ ^= h_ >> 29;
  }
  void real(double d) {
    std::uint64_t bits = 0;
    std::memcpy(&bits, &d, sizeof bits);
    word(bits);
  }
  void whole(long long v) { word(static_cast<std::uint64_t>(v)); }
  void text(std::string_view s) {
    word(s.size());
    std::uint64_t chunk = 0;
    std::size_t i = 0;
    for (; i + 8 <= s.size(); i += 8) {
      std::memcpy(&chunk, s.data() + i, 8);
      word(chunk);
    }
    chunk = 0;
    if (i < s.size()) std::memcpy(&chunk, s.data() + i, s.size() - i);
    word(chunk);
  }
  void color(Color c) {
    word((static_cast<std::uint64_t>(c.r) << 32) ^ (static_cast<std::uint64_t>(c.g) << 16) ^
         static_cast<std::uint64_t>(c.b));
  }
  // Objects in key order (nlohmann keeps them sorted), each value tagged by
  // kind; a number by its value, however it is held (100 and 100.0 are one).
  void json(const nlohmann::json& j) {
    // Numbers first: nearly every value hashed is one (a record's progress).
    if (j.is_number_integer()) {
      word(0xffu);
      return real(static_cast<double>(j.get_ref<const nlohmann::json::number_integer_t&>()));
    }
    word(j.is_number() ? 0xffu : static_cast<std::uint64_t>(j.type()));
    switch (j.type()) {
      case nlohmann::json::value_t::object:
        word(j.size());
        for (const auto& [k, v] : j.items()) {
          text(k);
          json(v);
        }
        break;
      case nlohmann::json::value_t::array:
        word(j.size());
        for (const auto& v : j) json(v);
        break;
      case nlohmann::json::value_t::string:
        text(j.get_ref<const std::string&>());
        break;
      case nlohmann::json::value_t::boolean:
        word(j.get<bool>());
        break;
      case nlohmann::json::value_t::number_integer:
        real(static_cast<double>(j.get<long long>()));
        break;
      case nlohmann::json::value_t::number_unsigned:
        real(static_cast<double>(j.get<std::uint64_t>()));
        break;
      case nlohmann::json::value_t::number_float:
        real(j.get<double>());
        break;
      default:
        break;
    }
  }
  std::uint64_t value() const {
    std::uint64_t z = h_ + 0x9e3779b97f4a7c15ULL;
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
  }

 private:
  std::uint64_t h_ = 0xcbf29ce484222325ULL;
};

// Feeds an entity's fields to the hash straight from its members: every
// value tagged by its kind, in the order the entity names them.
class FieldHasher final : public FieldVisitor {
 public:
  // `hashed`: the creation numbers of the hashed entities, in order.
  // `byPlace` false: references are hashed by their creation numbers, as
  // under the first rules.
  FieldHasher(Hasher& h, std::span<const std::uint64_t> hashed, bool byPlace)
      : h_(h), hashed_(hashed), byPlace_(byPlace) {}
  void real(const char*, double v) override {
    h_.word(kReal);
    h_.real(v);
  }
  void whole(const char*, long long v) override {
    h_.word(kWhole);
    h_.whole(v);
  }
  void flag(const char*, bool v) override { h_.word(v ? kTrue : kFalse); }
  void text(const char*, std::string_view v) override {
    h_.word(kText);
    h_.text(v);
  }
  void color(const char*, Color v) override {
    h_.word(kColor);
    h_.color(v);
  }
  void none(const char*) override { h_.word(kNone); }
  void ref(const char* name, std::uint64_t seq) override {
    if (!byPlace_) return whole(name, static_cast<long long>(seq));
    const auto it = std::lower_bound(hashed_.begin(), hashed_.end(), seq);
    h_.word(kRef);
    h_.word(it != hashed_.end() && *it == seq ? static_cast<std::uint64_t>(it - hashed_.begin())
                                              : ~std::uint64_t{0});
  }
  void reals(const char*, std::span<const double> v) override {
    h_.word(kReals);
    h_.word(v.size());
    for (double d : v) h_.real(d);
  }
  void texts(const char*, std::span<const std::string> v) override {
    h_.word(kTexts);
    h_.word(v.size());
    for (const std::string& t : v) h_.text(t);
  }

 private:
  enum : std::uint64_t {
    kReal = 0xf1,
    kWhole,
    kTrue,
    kFalse,
    kText,
    kColor,
    kNone,
    kReals,
    kTexts,
    kRef
  };
  Hasher& h_;
  std::span<const std::uint64_t> hashed_;
  bool byPlace_;
};

// A record's progress: act_val, completed and active.
void hashProgress(Hasher& h, const ProgressFields<const AS_record>& f) {
  for (const nlohmann::json* v : {f.act_val, f.completed, f.active}) {
    if (v == nullptr)
      h.word(0x6e6f6e65);
    else
      h.json(*v);
  }
}

}  // namespace

std::uint64_t stateHash(const World& world, const GameState& s, const Rules& rules) {
  Hasher h;
  h.whole(s.gameMode);
  h.whole(s.playerScore);
  h.whole(s.playerLives);
  h.whole(s.game_stars);
  h.whole(s.continue_cost);
  h.whole(s.pause);
  h.whole(s.num_stars);
  h.whole(s.highScoreC);
  h.whole(s.highScoreZ);
  h.whole(s.highScoreR);
  h.whole(s.ball_pattern);
  for (int owned : s.purchased_balls) h.whole(owned);
  h.whole(s.sound);
  h.color(s.back_color1);
  h.color(s.back_color2);
  h.real(s.between_colors);
  for (double v : {s.bLeftX, s.bRightX, s.bUpY, s.bDownY, s.bWidth, s.bHeight}) h.real(v);
  // Of the achievement records, what a run changes: their progress. The rest
  // (names, targets, rewards) is the catalogue, the same all run long.
  h.word(s.AS_list.size());
  for (std::size_t i = 0; i < s.AS_list.size(); ++i) {
    h.word(s.AS_list[i].size());
    hashProgress(h, s.AS_list.progressOf(i));
  }

  // The platform's notices ("Link copied") say what the system outside did;
  // they take no input and change nothing, and a re-simulation has no system.
  std::vector<const Entity*> hashed;
  std::vector<std::uint64_t> seqs;
  for (const Entity* e : world.entities()) {
    if (e->persistent || std::string_view(e->type()) == "o_platform_notice") continue;
    hashed.push_back(e);
    seqs.push_back(e->seq());
  }
  FieldHasher fields(h, seqs, rules.hashRefsByPlace);
  nlohmann::json extra;
  for (const Entity* e : hashed) {
    h.text(e->type());
    for (double v : {e->x, e->y, e->image_xscale, e->image_yscale, e->image_angle, e->image_alpha})
      h.real(v);
    h.whole(e->image_index);
    h.color(e->image_blend);
    h.whole(e->depth);
    h.word((e->visible ? 1u : 0u) | (e->suspended() ? 2u : 0u));
    h.text(e->sprite ? std::string_view(e->sprite->name) : std::string_view());
    for (int t : e->timer) h.whole(t);
    e->fields(fields);
    // Fields kept only as JSON (no simulated entity has them: the JSON stays
    // empty and costs nothing).
    e->dumpFields(extra);
    if (!extra.is_null()) {
      h.json(extra);
      extra = nullptr;
    }
  }
  return h.value();
}

}  // namespace zel

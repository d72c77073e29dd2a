#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <span>
#include <string>
#include <string_view>

#include "engine/color.h"

namespace zel {

// What an entity's named fields are told to: the state dump writes them as
// JSON, the replay checkpoints hash them. One description serves both, so
// what a checkpoint covers is what the dump shows, without building JSON
// every 30 steps. An entity names its fields in a fixed order; each value
// keeps its kind (a whole number stays whole, a real keeps its exact bits).
class FieldVisitor {
 public:
  virtual ~FieldVisitor() = default;
  virtual void real(const char* name, double v) = 0;
  virtual void whole(const char* name, long long v) = 0;
  virtual void flag(const char* name, bool v) = 0;
  virtual void text(const char* name, std::string_view v) = 0;
  virtual void color(const char* name, Color v) = 0;
  virtual void none(const char* name) = 0;  // the field holds nothing (JSON null)
  virtual void reals(const char* name, std::span<const double> v) = 0;
  virtual void texts(const char* name, std::span<const std::string> v) = 0;
  // Another entity, by its creation number. The dump shows the number; the
  // checkpoint hash takes the entity's place among the hashed ones, since the
  // numbers themselves depend on how many entities the screens before the
  // run made (a menu visit makes more than a straight start).
  virtual void ref(const char* name, std::uint64_t seq) = 0;

  void field(const char* name, double v) { real(name, v); }
  void field(const char* name, int v) { whole(name, v); }
  void field(const char* name, long long v) { whole(name, v); }
  void field(const char* name, bool v) { flag(name, v); }
  void field(const char* name, std::string_view v) { text(name, v); }
  void field(const char* name, const std::string& v) { text(name, v); }
  void field(const char* name, const char* v) { text(name, v); }
  void field(const char* name, Color v) { color(name, v); }
  void field(const char* name, std::span<const double> v) { reals(name, v); }
  void field(const char* name, std::span<const std::string> v) { texts(name, v); }
};

// Writes the fields into a JSON object, as the state dump shows them
// (colours as [r, g, b]).
class JsonFieldWriter final : public FieldVisitor {
 public:
  explicit JsonFieldWriter(nlohmann::json& out) : out_(out) {}
  void real(const char* name, double v) override { out_[name] = v; }
  void whole(const char* name, long long v) override { out_[name] = v; }
  void flag(const char* name, bool v) override { out_[name] = v; }
  void text(const char* name, std::string_view v) override { out_[name] = std::string(v); }
  void color(const char* name, Color v) override {
    out_[name] = nlohmann::json::array({v.r, v.g, v.b});
  }
  void none(const char* name) override { out_[name] = nullptr; }
  void ref(const char* name, std::uint64_t seq) override { out_[name] = seq; }
  void reals(const char* name, std::span<const double> v) override {
    nlohmann::json a = nlohmann::json::array();
    for (double d : v) a.push_back(d);
    out_[name] = std::move(a);
  }
  void texts(const char* name, std::span<const std::string> v) override {
    nlohmann::json a = nlohmann::json::array();
    for (const std::string& t : v) a.push_back(t);
    out_[name] = std::move(a);
  }

 private:
  nlohmann::json& out_;
};

}  // namespace zel

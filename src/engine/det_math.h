#pragma once

// Maths the simulation computes with, giving the same bits on every x86-64
// CPU. The C library picks different code for sin, cos, atan2 and the like by
// CPU at run time (with or without FMA), and a few results in a thousand
// differ in the last bit; a run re-simulated elsewhere would then drift.
// These are built only on operations IEEE arithmetic rounds exactly (+ - * /
// and sqrt), with a table for whole degrees, and are accurate to a few ulp.
// Drawing and sound keep the library's functions. Everything here is pure:
// safe from any number of threads at once.

namespace zel::dmath {

struct SinCos {
  double sin;
  double cos;
};

// Sine and cosine of an angle in degrees; whole degrees come from a table, so
// sinDeg(180) is 0 and cosDeg(60) is 0.5 exactly. NaN for NaN or infinity.
SinCos sinCosDeg(double degrees);
inline double sinDeg(double degrees) {
  return sinCosDeg(degrees).sin;
}
inline double cosDeg(double degrees) {
  return sinCosDeg(degrees).cos;
}

// The angle of the point (x, y) from the positive x axis, in degrees in
// [-180, 180], with the signs and special cases of std::atan2.
double atan2Deg(double y, double x);

// sqrt(x*x + y*y) without overflow or underflow on the way.
double hypot(double x, double y);

}  // namespace zel::dmath

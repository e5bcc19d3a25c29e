// A 7.3 m masthead keelboat with a 150 % genoa at 12 kn, as changes of the example case (case
// value number -> text).  Its beam is greatest 0.7 m aft of the mast and its deck is narrow
// ahead of that, so the deck outline cubic, read on aft of the maximum beam, falls to zero
// about 2.7 m aft of the mast: short of the 3 m boom's end and of the stern.  The genoa is
// sheeted from the deck outline (SHEETA 100) and the start trim is estimated (X3, X4 100),
// whatever the example gives.
#pragma once

#include <map>
#include <string>

namespace kvn::testing {

inline std::map<int, std::string> keelboat_73() {
  return {
      {3, "9.3"},    {4, "9.0"},     {6, "2.9"},    {7, "150.0"},   {8, "0.8"},   {9, "0.4"},
      {14, "0.8"},   {15, "10.0"},   {16, "3.6"},   {17, "0.8"},    {18, "3.6"},  {19, "0.8"},
      {20, "8.2"},   {22, "3.0"},    {23, "0.12"},  {25, "1.7"},    {27, "0.11"}, {28, "0.08"},
      {29, "14.0"},  {30, "1.0"},    {31, "1.9"},   {32, "0.8"},    {33, "40.0"}, {34, "2000.0"},
      {35, "300.0"}, {36, "7.3"},    {37, "6.2"},   {38, "2.1"},    {39, "2.5"},  {40, "0.7"},
      {41, "2.3"},   {42, "1.4"},    {43, "0.35"},  {44, "0.70"},   {45, "0.9"},  {46, "0.5"},
      {47, "5.5"},   {11, "100.0"},  {52, "100"},   {53, "100"},
  };
}

// Value number of the deck outline's maximum-beam station (SHEETA: case_fixture.h).
constexpr int kValueXBMAX = 40;

}  // namespace kvn::testing

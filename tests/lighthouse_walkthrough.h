// The walkthrough of the bundled game that the fault-injection and crash-consistency tests play:
// every typed line, and the save that stands in the game folder before it starts.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace lorvex::testing {

// Every typed line of the walkthrough: the game prompt, the key waits of the summary and the
// prologue, then commands that take, list, save, load, look, move, load a missing name, remove
// an item through the scratch file (FILL LAMP takes the oil) and win.
inline const std::vector<std::string> kWalkthrough = {"lighthouse",
                                                      "",
                                                      "",
                                                      "",
                                                      "take lantern",
                                                      "inv",
                                                      "north",
                                                      "take can",
                                                      "light lantern",
                                                      "south",
                                                      "save one",
                                                      "east",
                                                      "look",
                                                      "open desk",
                                                      "down",
                                                      "fill can",
                                                      "save two",
                                                      "load nothere",
                                                      "load one",
                                                      "east",
                                                      "open desk",
                                                      "down",
                                                      "fill can",
                                                      "up",
                                                      "up",
                                                      "up",
                                                      "fill lamp",
                                                      "light lamp",
                                                      "n"};

// A save that is on disk before the walkthrough starts, and is overwritten by "save one".
inline const std::map<std::string, std::string> kSavesBefore = {{"ONE.INV", "can\r\n"},
                                                                {"ONE.SAV", " 3\r\nhall\r\n"}};

}  // namespace lorvex::testing

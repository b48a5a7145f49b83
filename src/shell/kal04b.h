// The viewer's program entry: module KAL04B. The process entry of the
// platform (src/main.cpp) sets up the emulated PC and calls it.
#pragma once

namespace KAL04B {
int main(int argc, char* argv[]);
}

#pragma once

// Tests that play a room PC give it the computer name of their room. They run in a UTS
// namespace of their own (ctest starts them under `unshare --uts`), so the machine's own name
// stays as it is; started any other way, they must not rename the machine.

// True when this process has a network or UTS namespace ("net", "uts") of its own, apart from
// the process that started it (ctest's `unshare` gives it one; a shell that starts the test
// program directly does not).
bool InNamespaceOfItsOwn(const char* kind);

// Sets the computer name of this UTS namespace; raises a test failure (and sets nothing) when
// the namespace is the machine's or the name cannot be set.
void SetOwnComputerName(const char* name);

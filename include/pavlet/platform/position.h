#pragma once

// A place in one of the library's lists or maps, opaque to its users: the class library's string list and the
// support library's collections hand out the same kind.
struct TPosition;
using POSITION = TPosition*;

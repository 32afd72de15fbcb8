#pragma once

// The class library's types that the library and its hosts use, the same on every target.

#include "pavlet/platform/classlib/collections.h"
#include "pavlet/platform/classlib/cstring.h"
#include "pavlet/platform/classlib/exception.h"
#include "pavlet/platform/classlib/ole_currency.h"
#include "pavlet/platform/classlib/ole_date_time.h"
#include "pavlet/platform/classlib/ole_variant.h"

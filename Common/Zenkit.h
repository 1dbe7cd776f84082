// The Zenkit helper library in one include: console, strings, host utilities, map and vector.
#pragma once
#include "Zenkit_Console.h"
#include "Zenkit_Map.h"
#include "Zenkit_String.h"
#include "Zenkit_Util.h"
#include "Zenkit_Vector.h"

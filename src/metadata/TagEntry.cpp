/*
 * Defines the one shared blank entry, with every field at its default.
 */
#include "TagEntry.h"

const TTagEntry EmptyTagEntry{};

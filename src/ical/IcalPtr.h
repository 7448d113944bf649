#pragma once

#include <libical/ical.h>

#include <memory>

// Owns a libical component tree (and everything in it).
struct IcalComponentFree
{
    void operator()(icalcomponent *component) const { icalcomponent_free(component); }
};
using IcalComponentPtr = std::unique_ptr<icalcomponent, IcalComponentFree>;

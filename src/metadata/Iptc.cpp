#include "Iptc.h"

TIPTCdata::TIPTCdata(TimgData* container) : Container(container) {}
TIPTCdata::~TIPTCdata() = default;

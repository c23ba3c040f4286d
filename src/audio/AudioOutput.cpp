/*
 * Holds the output interface's destructor, which releases nothing of its own.
 */
#include "AudioOutput.h"

AudioOutput::~AudioOutput() = default;

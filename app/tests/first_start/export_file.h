// Whether an exported file is written: nobody holds it open any more and
// its header accounts for all of it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace first_start {

// A Standard MIDI File whose header chunk and the track chunks it counts
// end exactly at the end of the data; or a RIFF WAVE file whose RIFF size
// is the data's, with a format chunk and a data chunk among chunks that
// end exactly at the end.
bool CompleteMidi(const std::vector<uint8_t> &data);
bool CompleteWave(const std::vector<uint8_t> &data);

// The file's bytes when it opens for exclusive access (no writer holds it
// any more); empty otherwise.
std::vector<uint8_t> ReadClosedFile(const std::string &path);

// Waits until the file is closed and complete, as a MIDI file or (by the
// name's ".wav") as a WAVE file; false when the bound passes first.
bool WaitForExport(const std::string &path, unsigned long boundMs);

} // namespace first_start

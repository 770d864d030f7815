#pragma once
// What the procedures read of a spectrum, taken under the spectrum's lock:
// the running program's IProcedureSpectra answers with these.
#include "procedures/ProcedureHost.h"

class CSpectrum;

// Start time, total counts, live time and the regions in energy units.
CLogSpectrum DescribeSpectrum(CSpectrum& spectrum);
// Up to count leading channels into buffer; how many were copied.
int CopySpectrumCounts(CSpectrum& spectrum, double* buffer, int count);

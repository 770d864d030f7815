#pragma once
// A printer selection as bytes, without any printing or windows: the two
// blocks the system's printing describes a printer with (the device mode
// and the device names) and the small settings file that stores them:
//
//   u32 M (little-endian), M bytes of the device mode,
//   u32 N, N bytes of the device names (absent when there are none).
//
// Each block is "key=value" lines; unknown keys are ignored.
#include <cstddef>
#include <memory>
#include <string>

// The device-mode block: which printer, paper, orientation, copies, colour,
// duplex, resolution, or a PDF file as the output.
struct CDevMode {
    std::string deviceName;
    int pageSize = 0;      // QPageSize::PageSizeId
    int orientation = 0;   // 0 portrait, 1 landscape
    int copies = 1;
    int colorMode = 1;     // 0 greyscale, 1 colour
    int duplex = 0;        // QPrinter::DuplexMode
    int resolution = 0;    // dots per inch; 0: the printer's own
    int outputPdf = 0;     // print into a PDF file
    std::string outputFile;

    // The block's bytes and back; Parse refuses nothing: a malformed number
    // keeps its default.
    std::string Serialize() const;
    static CDevMode Parse(const std::string& bytes);
};

// The device-names block: driver, device and output port.
struct CDevNames {
    std::string driver;
    std::string device;
    std::string output;

    std::string Serialize() const;
    static CDevNames Parse(const std::string& bytes);
};

class CPrinterSettingsFile {
public:
    // Files are read up to this size; blocks reaching beyond are refused.
    static constexpr std::size_t kMaxFileSize = 1u << 20;

    // The file's bytes: the device mode (an empty block without one), then
    // the device names when there are any.
    static std::string Encode(const CDevMode* mode, const CDevNames* names);
    // The blocks of a file's bytes: 0, or EINVAL (and no blocks) when a
    // block size reaches beyond the bytes or the first size is missing.
    static int Decode(const std::string& bytes, std::shared_ptr<CDevMode>& mode, std::shared_ptr<CDevNames>& names);
};

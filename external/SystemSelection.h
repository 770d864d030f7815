#pragma once
// What the system page of the hardware-under-test wizard makes of its
// fields: the system description of a part number ("Get System"), the
// six-field spectrum file name and its checks, the return-label range and
// the checks before the page is left.
//
// The file name: serial name, detector area, detector thickness, peaking
// time, tag, ["Return" + label,] customer, joined by "_", then ".mca"; each
// field confined to one name (CAddNoteData::PathField). The full path is the
// spectra folder, a '/' when it lacks one, and the name.
#include "platform/WinTypes.h"

#include <string>

class CAddNoteData;

class CSystemSelection {
public:
    static constexpr int kReturnLabelMin = 1;
    static constexpr int kReturnLabelMax = 20;
    static constexpr std::size_t kLongDescriptionMin = 16;

    // The result of "Get System".
    struct Description {
        std::string typeOfSystem; // for the wizard's "Type of System" box
        std::string area;         // the file-name fields of the part
        std::string thickness;
    };
    // Describes part (also when empty, as the page does) and, for a part,
    // decodes its flags, adjusts the description by them and chooses the
    // part-number table's long description (over 15 characters), its short
    // one, or the composed one. notesOption: the customer-specific notes
    // option is ticked. FALSE for an empty part.
    static BOOL GetSystem(CAddNoteData& data, const std::string& part, bool notesOption, Description& out);

    // The six-field name; each empty field adds its line to missing. TRUE
    // when nothing is missing.
    BOOL BuildFileName(std::string& name, std::string& missing) const;
    // The serial-number name: the serial name (it must hold the prefix and
    // something after it), "_Return<label>" for a customer return, ".mca".
    BOOL CheckSerialFileName(const std::string& serialPrefix, std::string& name, std::string& missing) const;

    // A typed return label kept within 1..20: the text to put back when it
    // must change ("" when it may stay) and the spin position.
    static std::string ClampReturnLabel(const std::string& text, int& position);

    // The checks of "Next >": the errors to list ("" to go on). Takes the
    // "Type of System" text as the system notes and, once the name is
    // built, the full path as the file name; on success stores customer and
    // tag in the record and the profile.
    BOOL Next(CAddNoteData& data, const std::string& typeOfSystem, const std::string& folder,
              const std::string& customerText, const std::string& tagText, std::string& errors) const;

    std::string serialName;
    std::string area;
    std::string thickness;
    std::string peakingTime;
    std::string tag;
    std::string customer;
    bool customerReturn = false;
    std::string returnLabel;

private:
    std::string ReturnPart() const;
};

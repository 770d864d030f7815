#pragma once
// Which four-letter configuration commands a device model takes, and the
// query lists that read a model's settings back.
//
// One piece of code serves the request builder (which filters the pending
// configuration and composes the read-back requests) and the configuration
// window's File page (which filters the text it sends). Nothing here reads
// program state: the model code and the values that refine it come in as
// arguments, so both callers pass what they know.
//
// Model codes are the profile's device_type: 5 TQ4, 6 VN2, 7 TQ4G,
// 8 OrvelD, 9 WK5, 10 TQ4-X. "board" is the KB7 power-supply board flag of
// the status; "tq4Board" is IsTq4BoardVariant of the status values.
#include "platform/WinTypes.h"

#include <string>

class CCommandFilter {
public:
    // A TQ4 (model 5) with the extended gain range whose board
    // configuration has 0xA or 0xB in its low four bits: the one TQ4 that
    // takes the pole-zero command PAPZ.
    static bool IsTq4BoardVariant(int model, bool extendedGainTQ4, BYTE boardConfig);

    // The text without the first item "key=...;" of that key. A text of six
    // characters or fewer, a key that is not four characters long, a key
    // that is absent and an item without its closing ';' leave the text as
    // it is. Keys compare case-sensitively; later items of the key stay.
    static std::string RemoveCommand(const std::string& text, const std::string& key);

    // Whether the model takes the key. Keys outside the model table are
    // always taken. keepPapz makes PAPZ supported whatever the model.
    static bool IsSupported(const std::string& key, int model, bool board, bool tq4Board, bool keepPapz = false);

    // The text without the commands the model does not take: OrvelD loses
    // its 35 keys (RemoveOrvelDCommands); every other model loses, in table
    // order, each table key it does not support. PAPZ stays for a VN2 and for
    // the TQ4 board variant.
    static std::string RemoveUnsupportedCommands(const std::string& text, bool board, int model,
                                                 bool tq4Board = false);
    // The same table for every model, OrvelD included, with PAPZ kept.
    static std::string RemoveUnsupportedCommandsKeepPz(const std::string& text, bool board, int model);
    // For OrvelD the text without its 35 keys, in list order; for any other
    // model the text unchanged.
    static std::string RemoveOrvelDCommands(const std::string& text, int model);

    // The full read-back list of the model (the OrvelD list for model 8).
    static std::string GetReadbackCommands(int model, bool board, bool tq4Board);
    // The OrvelD read-back list for model 8; the empty text otherwise.
    static std::string GetOrvelDReadbackCommands(int model);
    // The short list of shaping and gain settings the peaking-time sweep
    // reads back; coarseFine chooses the fine-gain queries.
    static std::string GetShortReadbackCommands(int coarseFine, int model);
};

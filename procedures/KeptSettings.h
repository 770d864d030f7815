#pragma once
// Device settings a procedure changes on its way, as the device held them
// before it: read back before the procedure changes any of them, and sent
// back at its end, completed or ended, so that the device is left as the
// operator had it. What is sent back is named to the operator as it was
// read ("PRET=8.0;PURE=ON;").
#include "procedures/ProcedureSteps.h"

#include <functional>
#include <string>
#include <vector>

class CKeptSettings {
public:
    // Steps: the keys' settings read back (a read-back lost on the way, or
    // damaged, is asked once more; a refused one is not). `then` hears ""
    // once they came, else why not (ReadbackFailureText). No keys: nothing
    // is asked and `then` hears "".
    void ReadBack(CProcedureSteps& steps, std::vector<std::string> keys,
                  std::function<void(const std::string& failure)> then);
    // The items read back, "KEY=value;" each, in the order the keys were
    // given; a key the answer lacks is left out.
    std::string Items() const;
    // The keys asked, in the order given ("PRET, PURE").
    std::string KeyList() const;
    // Nothing is kept (nothing read back, or given up).
    bool Empty() const { return Items().empty(); }
    void Clear();

    // The keys a device command text ("KEY=value;" items) sets, each once,
    // in the order they come, upper-cased.
    static std::vector<std::string> KeysSetBy(const std::vector<std::string>& commands);

private:
    std::vector<std::string> m_keys;
    std::string m_answer;
};

/*
 * Keeps the keys of the device settings a procedure will change, together with the raw read-back
 * answer for them. ReadBack fills both through queued steps, Items and KeyList render them, and
 * Clear drops them. KeysSetBy collects keys from command texts in the form ReadBack's keys
 * argument takes.
 */
#include "procedures/KeptSettings.h"

#include "dppconfig/CommandKeys.h"
#include "procedures/ProcedureText.h"

#include <algorithm>
#include <memory>

void CKeptSettings::ReadBack(CProcedureSteps& steps, std::vector<std::string> keys,
                             std::function<void(const std::string& failure)> then)
{
    m_keys = std::move(keys);
    // Cleared before asking, so a read-back that fails or has not yet been answered leaves Items
    // empty and Empty() true, rather than showing an earlier answer.
    m_answer.clear();
    if (m_keys.empty()) {
        steps.Do([then] { then(std::string()); });
        return;
    }
    steps.AskReadbackOf(
        CommandQueriesOf(m_keys), false,
        [this, then](const CReadbackAnswer& answer) {
            if (!answer.Answered())
                return then(ReadbackFailureText(answer));
            m_answer = answer.raw;
            then(std::string());
        },
        2);
}

std::string CKeptSettings::Items() const
{
    return CommandItemsOf(m_keys, m_answer);
}

std::string CKeptSettings::KeyList() const
{
    std::string list;
    for (const std::string& key : m_keys)
        list += (list.empty() ? "" : ", ") + key;
    return list;
}

void CKeptSettings::Clear()
{
    m_keys.clear();
    m_answer.clear();
}

std::vector<std::string> CKeptSettings::KeysSetBy(const std::vector<std::string>& commands)
{
    std::vector<std::string> keys;
    for (const std::string& command : commands)
        for (const std::string& key : CommandKeysSet(command))
            if (std::find(keys.begin(), keys.end(), key) == keys.end())
                keys.push_back(key);
    return keys;
}

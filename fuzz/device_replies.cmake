pivlar_fuzz_target(device_replies SOURCE ${CMAKE_CURRENT_LIST_DIR}/FuzzDeviceReplies.cpp
                   LIBS pivlar_device pivlar_core pivlar_spectrum pivlar_dppconfig)

pivlar_bench(device_reply_parse SOURCE ${CMAKE_CURRENT_LIST_DIR}/BenchDeviceReplyParse.cpp
             LIBS pivlar_device pivlar_core pivlar_spectrum pivlar_dppconfig)

pivlar_fuzz_target(packet_reassembly SOURCE ${CMAKE_CURRENT_LIST_DIR}/FuzzPacketReassembly.cpp
                   LIBS pivlar_device)

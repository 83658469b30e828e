// TO BE DESIGNED by the body-stream work: a streaming decoder (fed in
// chunks, constant memory, reports error kind and body offset) and a
// convenience wrapper decoding a whole body held in memory.
#pragma once

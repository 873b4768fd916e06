#include "game/progression/SharedData.h"

namespace tessaly {

// The catalog a first launch shows before the server has answered: the five demo songs, song "1"
// free. Charts always come from the content server, so none is carried here.
const std::string SharedData::FirstCatalogListMusic =
    R"([{"name":"1","type":"Music","permission":"*","format":"mp3","metaData":{"name":"Aria Sol","title":"First Light","currency":1,"timearrive":800,"count":667,"speed":1550,"UnLock":true}},)"
    R"({"name":"2","type":"Music","permission":"*","format":"mp3","metaData":{"name":"Niko Vale","title":"Glass River","currency":3,"valueCurrency":10,"timearrive":800,"count":524,"speed":1500}},)"
    R"({"name":"3","type":"Music","permission":"*","format":"mp3","metaData":{"name":"Lumen Drift","title":"Paper Moon","currency":2,"valueCurrency":200,"timearrive":800,"count":139,"speed":1450}},)"
    R"({"name":"4","type":"Music","permission":"*","format":"mp3","metaData":{"name":"Kaveh Ray","title":"Saffron Nights","currency":3,"valueCurrency":30,"timearrive":20,"count":606,"speed":1700}},)"
    R"({"name":"5","type":"Music","permission":"*","format":"mp3","metaData":{"name":"Mira Tane","title":"Northern Steps","currency":4,"timearrive":2700,"count":497,"speed":1400}}])";

} // namespace tessaly

#include "engine/core/profile.h"

namespace velka {
namespace {

// The string table of VelkaSys: the texts of Velka2 without the name-file and
// COM texts, which the first title does not have.
constexpr StringEntry kStrings[] = {
    {103, "VelkaSys"},
    {109, "VELKASYS"},
    {1000, "ウィンドウモードで実行できません。フルスクリーンモードに切り替えますか？"},
    {1001, "フルカラーモードで実行できません。16bitsモードで実行しますか？"},
    {1002, "16bitsモードで実行できません。フルカラーモードで実行しますか？"},
    {1003, "フルスクリーンモードで実行できません。ウィンドウモードに切り替えますか？"},
    {30000, "Direct3D の初期化に失敗しました。"},
    {30001, "ゲームの初期化に失敗しました。"},
    {30002, "Direct3D の再設定に失敗しました。"},
    {30003, "%s ファイルの初期化に失敗しました。"},
    {30004, "%s のオープンに失敗しました。"},
    {30005, "グラフィックファイル %s の読み込みに失敗しました。"},
    {30006, "%s の読み込みに失敗しました。"},
    {30007, "DirectSound の初期化に失敗しました。"},
    {30008, "コマンド実行エラー"},
    {30009, "セーブデータファイルの作成に失敗しました。"},
    {30010, "セーブデータの保存に失敗しました。"},
};

}  // namespace

extern const uint8_t kVelkaSysCipherKey[30];

const Profile& VelkaSysProfile() {
  static const Profile profile{Program::VelkaSys, "velkasys", kStrings, kVelkaSysCipherKey, kVelkaSysFacts};
  return profile;
}

}  // namespace velka

// Scripts shared by the script harnesses, the seeds they start from and the tests that damage
// scripts: one fixture each, so that the seeds are the scenes the tests pin.
#pragma once

namespace fuzzscripts {

// A compiled-script scene touching every kind of instruction the machine has.
inline constexpr char kScene[] = R"(
.string fmt "%s=%05d %x %%"
.string name "score"
.pool file "main"
.pool entry "sub"
.label main
    mov v0, 3
loop:
    sub v0, v0, 1
    sys 5 v0, $name
    jgt loop, v0, 0
    call sub
    callf &file, &entry
    mov a0, $fmt
    mov a1, $name
    mov a2, v0
    cmd 0x36, 3
    resume
    exit
.label sub
    mul v1, v0, 7
    div v2, v1, v0
    mod v3, v1, 5
    sys 6 v1
    ret
)";

// The script a restored snapshot runs again: two resume points, one in a called label.
inline constexpr char kSnapshotScript[] = R"(
.string fmt "%s=%05d"
.label main
    mov v0, 3
loop:
    sub v0, v0, 1
    mov a0, $fmt
    mov a1, v0
    cmd 0x36, 2
    resume
    jgt loop, v0, 0
    call sub
    exit
.label sub
    cmd 0x37, 1
    resume
    ret
)";

// A text event script that a restored state resumes in.
inline constexpr char kTextScript[] =
    ":start\r\n"
    "v001,name,\"text one\",\"x=10,y=-20,bg01\",OFF\n"
    ",set,gflg[12]=7\n"
    ",select,\"gflg12,a,4464,b,2\"\n"
    ",wait,\"time=5,click\"\n"
    ":a\n"
    ",jmp,b\n"
    ":b\n"
    "v002,name,\"text two\"\n";

// The commands of the text event scripts, one of each kind, with Shift-JIS names and texts.
inline constexpr char kTextScriptEvents[] =
    "// an event\r\n"
    ":start\r\n"
    "v001,\x93\x63\x92\x86,\"\x82\xB1\x82\xF1\x82\xC9\x82\xBF\x82\xCD\x81\x41\\\"world\\\"\",\"x=10,y=-20,bg01\",OFF,,,"
    "chara\\a01.cdd,off,,,,,,,,se01,off,,,song,dir\\b.ogg\n"
    ",fade,\"in,white,time=5,disable_click\",bg02\n"
    ",quake,\"vertical,vib=100,time=0\"\n"
    ",scroll,\"left,distance=300,async\"\n"
    ",set,gflg[12]=70000\n"
    ",select,\"gflg12,a,4464,b,2\"\n"
    ",select,\"rand=3,a,0,b,1\"\n"
    ",select,\"a,\x82\xA0,b,\x82\xA2\"\n"
    ",wait,start\n"
    ",wait,\"time=5,click\"\n"
    ",define,,x=1,y=2,,,\"x=3,z=4\",,,,,,,,\"s=5,y=6\"\n"
    ",set_particle,\"before,windrad=5,num=9,tex,add\"\n"
    ",reg_particle,\"num=100,snow\"\n"
    ",particle_fade,\"out,time=1\"\n"
    ",soundfade,time=2,,,,,,,,,,,,,,off,,,,off\n"
    ",jmp,b\n"
    ":a\n"
    ",anim,,a\n"
    ":B\n"
    ",efx,,\"\"\"\"\n"
    ",jmp,start\n";

}  // namespace fuzzscripts

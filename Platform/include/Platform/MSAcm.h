// The Audio Compression Manager (acm area): the application side (format suggestion and
// conversion streams) and the driver side that a codec module's DriverProc answers. PCM to
// PCM conversions are built in; other formats go to the function drivers added with
// acmDriverAdd.
#pragma once

#include "Platform/WinTypes.h"
#include "Platform/MMReg.h"
#include "Platform/MMSystem.h"

// Declares both ends of audio format conversion. An application asks for a target format, opens a
// stream, sizes its buffers, prepares a header, converts through it as often as needed, then
// unprepares it and closes the stream. For a driver added by acmDriverAdd, these steps arrive at
// its ACMDRIVERPROC as ACMDM messages with the ACMDRV records below. The two sides use separate
// header types whose leading fields match.
SP_DECLARE_HANDLE(HACMDRIVERID);
SP_DECLARE_HANDLE(HACMDRIVER);
SP_DECLARE_HANDLE(HACMSTREAM);
SP_DECLARE_HANDLE(HDRVR);
typedef HACMDRIVERID* LPHACMDRIVERID;
typedef HACMSTREAM* LPHACMSTREAM;

// Starts above the MMSYSERR and WAVERR ranges, so one MMRESULT can carry a code from any of the
// three.
#define ACMERR_BASE 512
#define ACMERR_NOTPOSSIBLE (ACMERR_BASE + 0)
#define ACMERR_BUSY (ACMERR_BASE + 1)
#define ACMERR_UNPREPARED (ACMERR_BASE + 2)
#define ACMERR_CANCELED (ACMERR_BASE + 3)

// Each bit marks a field of the destination format that the caller has already filled in and the
// suggestion must keep; the others are open to choice.
#define ACM_FORMATSUGGESTF_WFORMATTAG 0x00010000u
#define ACM_FORMATSUGGESTF_NCHANNELS 0x00020000u
#define ACM_FORMATSUGGESTF_NSAMPLESPERSEC 0x00040000u
#define ACM_FORMATSUGGESTF_WBITSPERSAMPLE 0x00080000u
#define ACM_FORMATSUGGESTF_TYPEMASK 0x00FF0000u

#define ACM_STREAMOPENF_QUERY 0x00000001u
#define ACM_STREAMOPENF_ASYNC 0x00000002u
#define ACM_STREAMOPENF_NONREALTIME 0x00000004u

// SOURCE is 0 and cannot be tested with a bitwise AND; compare the flags under QUERYMASK instead.
#define ACM_STREAMSIZEF_SOURCE 0x00000000u
#define ACM_STREAMSIZEF_DESTINATION 0x00000001u
#define ACM_STREAMSIZEF_QUERYMASK 0x0000000Fu

#define ACM_STREAMCONVERTF_BLOCKALIGN 0x00000004u
#define ACM_STREAMCONVERTF_START 0x00000010u
#define ACM_STREAMCONVERTF_END 0x00000020u

#define ACMSTREAMHEADER_STATUSF_DONE 0x00010000u
#define ACMSTREAMHEADER_STATUSF_PREPARED 0x00020000u
#define ACMSTREAMHEADER_STATUSF_INQUEUE 0x00100000u

// FUNCTION is the value 3 inside TYPEMASK, not two separate options, while GLOBAL lies outside the
// mask and can be added to it.
#define ACM_DRIVERADDF_FUNCTION 0x00000003u
#define ACM_DRIVERADDF_NOTIFYHWND 0x00000004u
#define ACM_DRIVERADDF_TYPEMASK 0x00000007u
#define ACM_DRIVERADDF_LOCAL 0x00000000u
#define ACM_DRIVERADDF_GLOBAL 0x00000008u

// A conversion may take less than cbSrcLength, so the caller must carry the bytes past
// cbSrcLengthUsed over to the next call, and read only cbDstLengthUsed bytes of output.
typedef struct tACMSTREAMHEADER {
    DWORD cbStruct;
    DWORD fdwStatus;
    DWORD_PTR dwUser;
    LPBYTE pbSrc;
    DWORD cbSrcLength;
    DWORD cbSrcLengthUsed;
    DWORD_PTR dwSrcUser;
    LPBYTE pbDst;
    DWORD cbDstLength;
    DWORD cbDstLengthUsed;
    DWORD_PTR dwDstUser;
    DWORD dwReservedDriver[10];
} ACMSTREAMHEADER, *PACMSTREAMHEADER, *LPACMSTREAMHEADER;

typedef LRESULT(CALLBACK* ACMDRIVERPROC)(DWORD_PTR driverId, HACMDRIVERID hadid, UINT msg,
                                          LPARAM param1, LPARAM param2);

MMRESULT acmFormatSuggest(HACMDRIVER had, LPWAVEFORMATEX src, LPWAVEFORMATEX dst, DWORD dstSize,
                          DWORD flags);
MMRESULT acmStreamOpen(LPHACMSTREAM phas, HACMDRIVER had, LPWAVEFORMATEX src, LPWAVEFORMATEX dst,
                       void* filter, DWORD_PTR callback, DWORD_PTR instance, DWORD flags);
MMRESULT acmStreamClose(HACMSTREAM has, DWORD flags);
// With the SOURCE flag, input is a source byte count and output receives the destination size to
// allocate; DESTINATION asks the reverse.
MMRESULT acmStreamSize(HACMSTREAM has, DWORD input, LPDWORD output, DWORD flags);
MMRESULT acmStreamReset(HACMSTREAM has, DWORD flags);
MMRESULT acmStreamPrepareHeader(HACMSTREAM has, LPACMSTREAMHEADER hdr, DWORD flags);
MMRESULT acmStreamUnprepareHeader(HACMSTREAM has, LPACMSTREAMHEADER hdr, DWORD flags);
MMRESULT acmStreamConvert(HACMSTREAM has, LPACMSTREAMHEADER hdr, DWORD flags);
MMRESULT acmDriverAdd(LPHACMDRIVERID phadid, HINSTANCE module, LPARAM param, DWORD priority,
                      DWORD flags);
MMRESULT acmDriverRemove(HACMDRIVERID hadid, DWORD flags);

// ---- the driver side: messages and records a codec's DriverProc receives ---------------------
#define DRV_LOAD 0x0001
// A driver is loaded, enabled and opened in that order, and closed, disabled and freed on the way
// out.
#define DRV_ENABLE 0x0002
#define DRV_OPEN 0x0003
#define DRV_CLOSE 0x0004
#define DRV_DISABLE 0x0005
#define DRV_FREE 0x0006
#define DRV_CONFIGURE 0x0007
#define DRV_QUERYCONFIGURE 0x0008
#define DRV_INSTALL 0x0009
#define DRV_REMOVE 0x000A
#define DRV_USER 0x4000

// The codec messages start at 0x4000 + 0x2000 = 0x6000, so ACMDM_STREAM_OPEN is 0x6000 + 76 =
// 0x604C.
#define ACMDM_USER (DRV_USER + 0x0000)
#define ACMDM_RESERVED_LOW (DRV_USER + 0x2000)
#define ACMDM_BASE ACMDM_RESERVED_LOW
#define ACMDM_DRIVER_DETAILS (ACMDM_BASE + 10)
#define ACMDM_DRIVER_ABOUT (ACMDM_BASE + 11)
#define ACMDM_FORMATTAG_DETAILS (ACMDM_BASE + 25)
#define ACMDM_FORMAT_DETAILS (ACMDM_BASE + 26)
#define ACMDM_FORMAT_SUGGEST (ACMDM_BASE + 27)
#define ACMDM_STREAM_OPEN (ACMDM_BASE + 76)
#define ACMDM_STREAM_CLOSE (ACMDM_BASE + 77)
#define ACMDM_STREAM_SIZE (ACMDM_BASE + 78)
#define ACMDM_STREAM_CONVERT (ACMDM_BASE + 79)
#define ACMDM_STREAM_RESET (ACMDM_BASE + 80)
#define ACMDM_STREAM_PREPARE (ACMDM_BASE + 81)
#define ACMDM_STREAM_UNPREPARE (ACMDM_BASE + 82)

typedef struct {
    DWORD cbStruct;
    DWORD fccType;
    DWORD fccComp;
    DWORD dwVersion;
    DWORD dwFlags;
    DWORD dwError;
    LPCSTR pszSectionName;
    LPCSTR pszAliasName;
    DWORD dnDevNode;
} ACMDRVOPENDESCA, *LPACMDRVOPENDESCA;

typedef struct {
    DWORD cbStruct;
    DWORD fdwSuggest;
    LPWAVEFORMATEX pwfxSrc;
    DWORD cbwfxSrc;
    LPWAVEFORMATEX pwfxDst;
    DWORD cbwfxDst;
} ACMDRVFORMATSUGGEST, *LPACMDRVFORMATSUGGEST;

// One record stands for a stream from open to close. The driver keeps its own state in dwDriver at
// ACMDM_STREAM_OPEN and finds it there in later messages; an open with the QUERY flag only asks
// whether the conversion is possible.
typedef struct {
    DWORD cbStruct;
    LPWAVEFORMATEX pwfxSrc;
    LPWAVEFORMATEX pwfxDst;
    void* pwfltr;
    DWORD_PTR dwCallback;
    DWORD_PTR dwInstance;
    DWORD fdwOpen;
    DWORD fdwDriver;
    DWORD_PTR dwDriver;
    HACMSTREAM has;
} ACMDRVSTREAMINSTANCE, *LPACMDRVSTREAMINSTANCE;

typedef struct {
    DWORD cbStruct;
    DWORD fdwSize;
    DWORD cbSrcLength;
    DWORD cbDstLength;
} ACMDRVSTREAMSIZE, *LPACMDRVSTREAMSIZE;

// The fields up to dwDstUser match ACMSTREAMHEADER. With 4-byte pointers the rest fills exactly
// the 40 bytes of dwReservedDriver; with 8-byte pointers this record takes 144 bytes against 104,
// so it needs storage of its own.
typedef struct tACMDRVSTREAMHEADER {
    DWORD cbStruct;
    DWORD fdwStatus;
    DWORD_PTR dwUser;
    LPBYTE pbSrc;
    DWORD cbSrcLength;
    DWORD cbSrcLengthUsed;
    DWORD_PTR dwSrcUser;
    LPBYTE pbDst;
    DWORD cbDstLength;
    DWORD cbDstLengthUsed;
    DWORD_PTR dwDstUser;
    DWORD fdwConvert;
    struct tACMDRVSTREAMHEADER* padshNext;
    DWORD fdwDriver;
    DWORD_PTR dwDriver;
    DWORD fdwPrepared;
    DWORD_PTR dwPrepared;
    LPBYTE pbPreparedSrc;
    DWORD cbPreparedSrcLength;
    LPBYTE pbPreparedDst;
    DWORD cbPreparedDstLength;
} ACMDRVSTREAMHEADER, *LPACMDRVSTREAMHEADER;

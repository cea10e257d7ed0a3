// The record without the change, and the record as bytes and back.
#include "engine_internal.h"

extern "C" {

BOOL TarnwickRecordStep(TarnwickSession* session, const TarnwickStep* step)
{
    (void)session;
    (void)step;
    return FALSE;
}

DWORD TarnwickRecordSave(const TarnwickSession* session, BYTE* out, DWORD outSize)
{
    (void)session;
    (void)out;
    (void)outSize;
    return 0;
}

BOOL TarnwickRecordLoad(TarnwickSession* session, const BYTE* data, DWORD size)
{
    (void)session;
    (void)data;
    (void)size;
    return FALSE;
}

} // extern "C"

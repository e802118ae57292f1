// A header beside the file that includes it by its bare name.
#pragma once

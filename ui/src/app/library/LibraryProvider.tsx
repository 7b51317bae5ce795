import { useCallback, useEffect, useMemo, useState, type ReactNode } from 'react';
import { getLibrary } from '../../native';
import { useDownloads } from '../../features/downloads/useDownloads';
import { useToast } from '../../shared/toast/useToast';
import { LibraryContext } from '../../shared/library/LibraryContext';
import { parseLibrary } from './parseLibrary';
import type { DownloadEntry, Library, LibraryState } from '../../shared/library/types';
import { useFolderValidity } from './useFolderValidity';

export interface LibraryProviderProps {
  children?: ReactNode;
}

export function LibraryProvider({ children }: LibraryProviderProps) {
  const { setToastMessage } = useToast();
  const [library, setLibrary] = useState<Library>({});
  const [libraryLoaded, setLibraryLoaded] = useState(false);

  const refresh = useCallback(() => {
    getLibrary()
      .then((text) => {
        setLibrary(parseLibrary(text));
        setLibraryLoaded(true);
      })
      .catch((error: unknown) => console.error('Library load failed:', error));
  }, []);

  useEffect(() => refresh(), [refresh]);

  const { isValid, folderMissing } = useFolderValidity(library);
  const { downloads, start, repair, pause, resume, cancel } = useDownloads({
    notify: setToastMessage,
    reloadLibrary: refresh,
  });
  // The cards' entries keep their identity from step to step; only the map is new.
  const downloading = useMemo(
    () => Object.fromEntries(Object.entries(downloads).map(([id, download]) => [id, download.entry])),
    [downloads],
  ) as Record<string, DownloadEntry>;

  const state = useMemo<LibraryState>(
    () => ({
      library,
      libraryLoaded,
      downloading,
      downloads,
      isValid,
      folderMissing,
      refresh,
      addProductWithCode: start,
      repairProduct: repair,
      pauseDownload: pause,
      resumeDownload: resume,
      cancelDownload: cancel,
    }),
    [library, libraryLoaded, downloading, downloads, isValid, folderMissing, refresh, start, repair, pause, resume, cancel],
  );

  return <LibraryContext.Provider value={state}>{children}</LibraryContext.Provider>;
}

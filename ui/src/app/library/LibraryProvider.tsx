import { useCallback, useEffect, useMemo, useState, type ReactNode } from 'react';
import { getLibrary } from '../../native';
import { useDownloads } from '../../features/downloads/useDownloads';
import { useToast } from '../../shared/toast/useToast';
import { DownloadsContext, LibraryContext } from '../../shared/library/LibraryContext';
import { parseLibrary } from './parseLibrary';
import type { DownloadEntry, DownloadsState, Library, LibraryShelf } from '../../shared/library/types';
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
  const { downloads, current, start, repair, pause, resume, cancel } = useDownloads({
    notify: setToastMessage,
    reloadLibrary: refresh,
  });
  // The cards' entries keep their identity from step to step; only the map is new.
  const downloading = useMemo(
    () => Object.fromEntries(Object.entries(downloads).map(([id, download]) => [id, download.entry])),
    [downloads],
  ) as Record<string, DownloadEntry>;

  // Two contexts: a download's progress redraws what shows downloads, not
  // every user of the library (the add field, the detail view).
  const shelf = useMemo<LibraryShelf>(
    () => ({
      library,
      libraryLoaded,
      currentDownloads: current,
      isValid,
      folderMissing,
      refresh,
      addProductWithCode: start,
      repairProduct: repair,
      pauseDownload: pause,
      resumeDownload: resume,
      cancelDownload: cancel,
    }),
    [library, libraryLoaded, current, isValid, folderMissing, refresh, start, repair, pause, resume, cancel],
  );
  const downloadsState = useMemo<DownloadsState>(() => ({ downloading, downloads }), [downloading, downloads]);

  return (
    <LibraryContext.Provider value={shelf}>
      <DownloadsContext.Provider value={downloadsState}>{children}</DownloadsContext.Provider>
    </LibraryContext.Provider>
  );
}

import { useCallback, useEffect, useMemo, useState, useSyncExternalStore, type ReactNode } from 'react';
import { getLibrary } from '../../native';
import { useDownloads } from '../../features/downloads/useDownloads';
import { useToast } from '../../shared/toast/useToast';
import { DownloadsContext, LibraryContext } from '../../shared/library/LibraryContext';
import { parseLibrary } from './parseLibrary';
import type { Library, LibraryShelf } from '../../shared/library/types';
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
  const { store, current, start, repair, pause, resume, cancel } = useDownloads({
    notify: setToastMessage,
    reloadLibrary: refresh,
  });
  const downloadIds = useSyncExternalStore(store.subscribe, store.ids);

  // The downloads apart from the rest: a download's progress redraws what
  // shows downloads, not every user of the library (the add field, the detail
  // view), nor this provider.
  const shelf = useMemo<LibraryShelf>(
    () => ({
      library,
      libraryLoaded,
      currentDownloads: current,
      downloadIds,
      isValid,
      folderMissing,
      refresh,
      addProductWithCode: start,
      repairProduct: repair,
      pauseDownload: pause,
      resumeDownload: resume,
      cancelDownload: cancel,
    }),
    [library, libraryLoaded, current, downloadIds, isValid, folderMissing, refresh, start, repair, pause, resume, cancel],
  );

  return (
    <LibraryContext.Provider value={shelf}>
      <DownloadsContext.Provider value={store}>{children}</DownloadsContext.Provider>
    </LibraryContext.Provider>
  );
}
